#pragma once
#include <unordered_map>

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
    // Service tasks: the active task, completions and the random open point
    MARROWBY_OP_get_active_service_task;
    MARROWBY_OP_complete_service_task_by_index;
    MARROWBY_OP_complete_service_task;
    MARROWBY_OP_random_open_room_point;
    // Hotel task director
    MARROWBY_OP_init_unarmed_service_tasks;
    MARROWBY_OP_get_service_task_max_active;
    MARROWBY_OP_spawn_scheduled_service_tasks;
    MARROWBY_OP_random_service_task_position;
    MARROWBY_OP_spawn_rng_service_task;
    MARROWBY_OP_spawn_angry_guest_incident;
    MARROWBY_OP_update_service_tasks;
    // Hotel population life
    MARROWBY_OP_init_hotel_population;
    MARROWBY_OP_update_hotel_population;
    MARROWBY_OP_draw_hotel_population;
    MARROWBY_OP_draw_unarmed_room_npcs;
    MARROWBY_OP_spawn_hotel_family_group;
    MARROWBY_OP_hotel_room_activity_target;
    MARROWBY_OP_hotel_get_desk_worker_available;
    MARROWBY_OP_hotel_target_guest_count;
    MARROWBY_OP_hotel_initial_guest_count;
    MARROWBY_OP_hotel_guest_spawn_rooms;
    MARROWBY_OP_hotel_cook_station;
    MARROWBY_OP_hotel_begin_visible_transition;
    MARROWBY_OP_hotel_transition_npc;
    // Parked cars and the crash
    MARROWBY_OP_hotel_parking_car_count;
    MARROWBY_OP_init_hotel_parked_cars;
    MARROWBY_OP_hotel_dynamic_car_blocks;
    MARROWBY_OP_draw_hotel_parked_cars;
    MARROWBY_OP_fail_hotel_car_crash;
    // Task list, markers and route arrows
    MARROWBY_OP_service_task_display_name;
    MARROWBY_OP_draw_service_task_list;
    MARROWBY_OP_draw_service_task_environment;
    MARROWBY_OP_draw_service_task_markers;
    // Map incidents
    MARROWBY_OP_update_map_incidents;

protected:
    // Phases of the hotel director and of the population update.
    void apply_accordium_task_completion(const plume::Dictionary& task);
    void apply_hotel_task_completion(const plume::Dictionary& task);
    void update_hotel_desk_worker();
    bool track_hostile_tasks();
    void work_nearest_service_task(double delta);
    void arrive_hotel_guests();
    bool keep_hotel_follower(plume::Dictionary& npc, size_t index,
                             const std::unordered_map<int64_t, plume::Dictionary>& leaders);
    void hold_hotel_staff(plume::Dictionary& npc, double delta);
    bool tick_offscreen_hotel_npc(plume::Dictionary& npc, size_t index, bool tick);
    void walk_hotel_npc(plume::Dictionary& npc, double delta);
    bool linger_hotel_npc(plume::Dictionary& npc, size_t index, double delta);
    void enter_hotel_room(plume::Dictionary& npc, const std::string& room, plume::Vector2 near, double radius);
    void take_new_hotel_activity(plume::Dictionary& npc);
};

}  // namespace marrowby
