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
};

}  // namespace marrowby
