#pragma once
#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

class RuntimeServiceHotel : public RuntimeAccordium {
public:
    // Crates, bolt cutters and incident rewards
    MARROWBY_OP_complete_map_incident;
    MARROWBY_OP_has_bolt_cutters;
    MARROWBY_OP_get_bolt_cutter_count;
    MARROWBY_OP_consume_bolt_cutter;
    MARROWBY_OP_update_crates;
    MARROWBY_OP_open_crate;
    MARROWBY_OP_mp_apply_crate_reward;
    // Pickups and boosts
    MARROWBY_OP_roll_enemy_pickup;
    MARROWBY_OP_spawn_pickup;
    MARROWBY_OP_update_pickups;
    MARROWBY_OP_get_coffee_boost_duration;
    MARROWBY_OP_start_coffee_boost;
    MARROWBY_OP_start_creatine_boost;
    MARROWBY_OP_collect_pickup;
    // Backrooms chain
    MARROWBY_OP_backrooms_source_maps;
    MARROWBY_OP_random_backrooms_source;
    MARROWBY_OP_generate_backrooms_room_corruption;
    MARROWBY_OP_unlock_backrooms_hazmat_officer;
    MARROWBY_OP_setup_backrooms_room;
    MARROWBY_OP_advance_backrooms_room;
    MARROWBY_OP_enter_backrooms_from_menu;
    MARROWBY_OP_apply_backrooms_enemy_corruption;
    // Generated looks: colour pickers, people, donuts and database previews
    MARROWBY_OP_random_npc_color;
    MARROWBY_OP_random_human_skin_color;
    MARROWBY_OP_make_vampire_appearance;
    MARROWBY_OP_generate_npc_appearance;
    MARROWBY_OP_database_variant_kind;
    MARROWBY_OP_random_donut_variant;
    MARROWBY_OP_draw_donut_variant;
    MARROWBY_OP_random_database_special_variant;
    MARROWBY_OP_refresh_database_npc_preview;
    // Hotel population records
    MARROWBY_OP_spawn_hotel_npc;
    MARROWBY_OP_hotel_npc_index_by_uid;
    MARROWBY_OP_hotel_group_member_count;
    // Route search between rooms (task arrows, story objective arrow)
    MARROWBY_OP_first_door_toward_room;
};

}  // namespace marrowby
