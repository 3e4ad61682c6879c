#pragma once
#include "modules/runtime_enemies.hpp"

namespace marrowby {

class RuntimeCombat : public RuntimeEnemies {
public:
    // Rare variants of freshly built enemies.
    MARROWBY_OP_apply_rare_enemy_variant;
};

}  // namespace marrowby
