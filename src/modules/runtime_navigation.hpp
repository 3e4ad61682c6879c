/*
 * Sits between RuntimeCombat and RuntimeAccordium and declares nothing itself.
 */
#pragma once
#include "modules/runtime_combat.hpp"

namespace marrowby {

class RuntimeNavigation : public RuntimeCombat {
public:

};

}  // namespace marrowby
