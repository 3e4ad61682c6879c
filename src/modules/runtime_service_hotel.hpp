/*
 * Extends RuntimeAccordium with an empty class, inheriting its whole chain.
 */
#pragma once
#include "modules/runtime_accordium.hpp"

namespace marrowby {

class RuntimeServiceHotel : public RuntimeAccordium {
public:

};

}  // namespace marrowby
