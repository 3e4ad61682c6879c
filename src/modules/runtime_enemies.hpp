#pragma once
#include "modules/runtime_gameplay.hpp"

namespace marrowby {

class RuntimeEnemies : public RuntimeGameplay {
public:
    // Enemy separation, navigation radius and chase target.
    MARROWBY_OP_enemy_separation_force;
    MARROWBY_OP_enemy_navigation_radius;
    MARROWBY_OP_mp_enemy_target;
    // The bucket cell (floor(x / 104), floor(y / 104)) of a position.
    plume::Array enemy_separation_cell(plume::Vector2 pos);
    // "cx:cy" -> indices into `enemies` of the living enemies of the room; valid for one frame.
    plume::Dictionary build_enemy_separation_buckets(const std::string& room_id);

public:
    // Enemy template, spawning with edge positions, and bosses.
    MARROWBY_OP_enemy_template;
    MARROWBY_OP_spawn_enemy;
    MARROWBY_OP_random_edge_position;
    MARROWBY_OP_random_edge_position_for_radius;
    MARROWBY_OP_spawn_boss;
    MARROWBY_OP_patrol_final_boss_kind;
    MARROWBY_OP_ufo_boss_encounter_room;

public:
    // The enemy update, the UFO boss and the property manager with its assistant.
    MARROWBY_OP_update_enemies;
    MARROWBY_OP_count_active_ufo_minions;
    MARROWBY_OP_spawn_ufo_reinforcement;
    MARROWBY_OP_fire_ufo_plasma;
    MARROWBY_OP_resolve_ufo_beam_hit;
    MARROWBY_OP_update_ufo_boss;
    MARROWBY_OP_update_property_manager_q;
    MARROWBY_OP_update_qs_assistant;
};

}  // namespace marrowby
