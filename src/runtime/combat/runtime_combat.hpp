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

    // Harm to the officer: the one hurt, dodge, the daze and the special items worn.
    MARROWBY_OP_hurt_player;
    MARROWBY_OP_try_apply_player_daze;
    MARROWBY_OP_player_dodge_chance;
    MARROWBY_OP_get_hit_chain_daze_threshold;
    MARROWBY_OP_fitness_incoming_damage_multiplier;
    MARROWBY_OP_active_special_equipment_ids;
    MARROWBY_OP_has_special_equipment;
    MARROWBY_OP_has_slapme_corvane;

    // Timed effects on the officer: poison and burn, bloodlust, the door-dash deliveries.
    MARROWBY_OP_apply_player_status;
    MARROWBY_OP_update_player_status_effects;
    MARROWBY_OP_update_bloodlust;
    MARROWBY_OP_update_door_dash_perk;

    // The employee-of-the-month revive trial.
    MARROWBY_OP_try_consume_employee_month_revive;
    MARROWBY_OP_begin_employee_month_revive_trial;
    MARROWBY_OP_update_revive_trial;
    MARROWBY_OP_revive_trial_enemy_count;
    MARROWBY_OP_spawn_revive_trial_wave;
    MARROWBY_OP_spawn_revive_trial_enemy;
    MARROWBY_OP_restore_revive_trial_world;
    MARROWBY_OP_complete_revive_trial;
    MARROWBY_OP_fail_revive_trial;

    // Kills, dropped reports and experience.
    MARROWBY_OP_get_enemy_index_by_uid;
    MARROWBY_OP_kill_enemy;
    MARROWBY_OP_update_reports;
    MARROWBY_OP_gain_xp;
};

}  // namespace marrowby
