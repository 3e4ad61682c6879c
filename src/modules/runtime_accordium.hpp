/*
 * Extends the single-inheritance chain by one memberless class, derived from RuntimeNavigation.
 */
#pragma once
#include "modules/runtime_navigation.hpp"

namespace marrowby {

class RuntimeAccordium : public RuntimeNavigation {
public:

};

}  // namespace marrowby
