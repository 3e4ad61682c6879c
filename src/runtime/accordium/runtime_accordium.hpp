#pragma once
#include "runtime/navigation/runtime_navigation.hpp"
#include "plume/variant_view.hpp"

namespace marrowby {

class RuntimeAccordium : public RuntimeNavigation {
public:
    // Room crates and incidents placement
    MARROWBY_OP_init_room_crates;
    MARROWBY_OP_init_room_incidents;
    // Door transitions.
    MARROWBY_OP_check_doors;
    MARROWBY_OP_officer_gender;
    // The shared service-task list: families, cooldowns, adding; the officer's bathroom; windows.
    MARROWBY_OP_service_task_family_from_id;
    MARROWBY_OP_service_task_family_active;
    MARROWBY_OP_service_task_family_ready;
    MARROWBY_OP_service_task_family_cooldown_seconds;
    MARROWBY_OP_make_service_task;
    MARROWBY_OP_service_task_exists;
    MARROWBY_OP_add_service_task;
    MARROWBY_OP_active_bathroom_room;
    MARROWBY_OP_inactive_bathroom_room;
    MARROWBY_OP_is_bathroom_blocked_for_officer;
    MARROWBY_OP_accordium_all_windows;
    MARROWBY_OP_accordium_random_unlocked_windows;
    // The room record the doors are read from: the selected map's, through the map library.
    virtual plume::Dictionary door_room(const std::string& room_id);

    // The renovation-site shift: its state and map data, the drive, the action button and lockbox,
    // the shift's tasks, windows and entry, theft, the score and the frame step.
    MARROWBY_OP_accordium_map_meta;
    MARROWBY_OP_accordium_meta_vector;
    MARROWBY_OP_accordium_meta_rect;
    MARROWBY_OP_init_accordium_level;
    MARROWBY_OP_init_accordium_service_tasks;
    MARROWBY_OP_accordium_set_transition_guard;
    MARROWBY_OP_accordium_refresh_transition_guard;
    MARROWBY_OP_accordium_record_access_flash;
    MARROWBY_OP_accordium_input_vector;
    MARROWBY_OP_accordium_angle_distance;
    MARROWBY_OP_accordium_parking_rect;
    MARROWBY_OP_accordium_parking_center;
    MARROWBY_OP_accordium_parking_heading;
    MARROWBY_OP_accordium_lockbox_position;
    MARROWBY_OP_accordium_parking_ready;
    MARROWBY_OP_accordium_parking_guidance;
    MARROWBY_OP_accordium_route_instruction;
    MARROWBY_OP_update_accordium_driving;
    MARROWBY_OP_accordium_fail_turn_crash;
    MARROWBY_OP_accordium_window_lock_task_target;
    MARROWBY_OP_accordium_make_shift_life_task;
    MARROWBY_OP_accordium_schedule_shift_task;
    MARROWBY_OP_accordium_release_scheduled_tasks;
    MARROWBY_OP_accordium_seed_shift_life_tasks;
    MARROWBY_OP_accordium_handle_shift_life_completion;
    MARROWBY_OP_accordium_seed_shift_tasks;
    MARROWBY_OP_accordium_spawn_homeless_theft;
    MARROWBY_OP_accordium_update_theft;
    MARROWBY_OP_accordium_window_near_player;
    MARROWBY_OP_accordium_fixture_near_player;
    MARROWBY_OP_accordium_window_unlocked;
    MARROWBY_OP_accordium_unlock_window;
    MARROWBY_OP_accordium_transition_window;
    MARROWBY_OP_accordium_on_enter_building;
    MARROWBY_OP_accordium_window_draw_pos;
    MARROWBY_OP_accordium_shift_rating;
    MARROWBY_OP_accordium_calculate_shift_score;
    MARROWBY_OP_accordium_finalize_shift_score;
    MARROWBY_OP_accordium_action_enabled;
    MARROWBY_OP_accordium_action_label;
    MARROWBY_OP_accordium_do_action;
    MARROWBY_OP_accordium_action_rect;
    MARROWBY_OP_accordium_lockbox_digit_rect;
    MARROWBY_OP_accordium_lockbox_plus_rect;
    MARROWBY_OP_accordium_lockbox_minus_rect;
    MARROWBY_OP_accordium_overlay_primary_rect;
    MARROWBY_OP_accordium_overlay_secondary_rect;
    MARROWBY_OP_accordium_close_overlay;
    MARROWBY_OP_accordium_resolve_lockbox;
    MARROWBY_OP_accordium_handle_overlay_primary;
    MARROWBY_OP_accordium_handle_overlay_secondary;
    MARROWBY_OP_accordium_handle_overlay_pointer;
    MARROWBY_OP_service_task_index_by_id;
    MARROWBY_OP_update_accordium_service_tasks;
    MARROWBY_OP_update_accordium_level;
    MARROWBY_OP_draw_accordium_action;
    MARROWBY_OP_draw_accordium_overlay;
    MARROWBY_OP_draw_accordium_lockbox_overlay;

    // The drive's police stop and speeding car, needs and puddles, ambient encounters, radio calls,
    // the manager's tour, and the site's world and HUD drawing.
    MARROWBY_OP_accordium_begin_police_stop;
    MARROWBY_OP_update_accordium_police;
    MARROWBY_OP_update_accordium_speed_car;
    MARROWBY_OP_accordium_is_outside;
    MARROWBY_OP_accordium_apply_needs;
    MARROWBY_OP_accordium_make_puddle;
    MARROWBY_OP_accordium_seed_rabbits;
    MARROWBY_OP_accordium_update_rabbits;
    MARROWBY_OP_accordium_is_night;
    MARROWBY_OP_accordium_start_bird_rescue;
    MARROWBY_OP_accordium_update_bird_rescue;
    MARROWBY_OP_accordium_start_wolf_sighting;
    MARROWBY_OP_accordium_start_paranormal_sighting;
    MARROWBY_OP_update_accordium_ambient_events;
    MARROWBY_OP_draw_accordium_bird;
    MARROWBY_OP_draw_accordium_rabbit;
    MARROWBY_OP_draw_accordium_wolf;
    MARROWBY_OP_draw_accordium_paranormal;
    MARROWBY_OP_draw_accordium_ambient_encounters;
    MARROWBY_OP_accordium_officer_call_definition;
    MARROWBY_OP_accordium_seed_officer_calls;
    MARROWBY_OP_accordium_update_officer_calls;
    MARROWBY_OP_accordium_finish_officer_call;
    MARROWBY_OP_accordium_handle_officer_call_primary;
    MARROWBY_OP_accordium_wrap_message;
    MARROWBY_OP_draw_accordium_officer_call_portrait;
    MARROWBY_OP_draw_accordium_officer_call_overlay;
    MARROWBY_OP_accordium_manager_tour_stops;
    MARROWBY_OP_accordium_sync_manager_tour_task;
    MARROWBY_OP_accordium_begin_manager_tour_step;
    MARROWBY_OP_accordium_start_manager_inspection;
    MARROWBY_OP_accordium_finish_manager_inspection;
    MARROWBY_OP_update_accordium_manager_inspection;
    MARROWBY_OP_draw_accordium_window_states;
    MARROWBY_OP_draw_accordium_access_flash;
    MARROWBY_OP_draw_accordium_car;
    MARROWBY_OP_draw_accordium_detail_variation;
    MARROWBY_OP_draw_accordium_world_extras;
    MARROWBY_OP_draw_accordium_manager_inspection;
    MARROWBY_OP_draw_accordium_manager_dialogue;
    MARROWBY_OP_draw_accordium_driving_hud;
    MARROWBY_OP_draw_accordium_needs_hud;
    MARROWBY_OP_draw_accordium_cop_overlay;
    // A window or fixture record of the renovation site, read-only; empty when there is none.
    plume::DictionaryView accordium_site_room(const std::string& room_id);
    // Raises a saved statistic by `by`.
    void accordium_raise_stat(const std::string& key, int64_t by = 1);
    // One press on the police stop's overlay: the next stage, or nothing while waiting.
    void advance_police_stop_overlay();
};

}  // namespace marrowby
