#pragma once
#include "runtime/enemies/runtime_enemies.hpp"

namespace marrowby {

class RuntimeCombat : public RuntimeEnemies {
public:
    // Rare variants of freshly built enemies.
    MARROWBY_OP_apply_rare_enemy_variant;

    // Enemy projectiles: firing and the per-frame step.
    MARROWBY_OP_fire_enemy_projectile;
    MARROWBY_OP_update_enemy_projectiles;
};

}  // namespace marrowby
