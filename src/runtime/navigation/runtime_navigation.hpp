#pragma once
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

class RuntimeNavigation : public RuntimeCombat {
public:
    // Room colliders and collision resolution.
    MARROWBY_OP_collision_test_radius;
    MARROWBY_OP_is_point_in_door_opening;
    MARROWBY_OP_collider_visual_inset;
    MARROWBY_OP_effective_rect_collider;
    MARROWBY_OP_collider_blocks_point;
    MARROWBY_OP_get_room_colliders;
    MARROWBY_OP_is_position_blocked_in_room;
    MARROWBY_OP_is_position_blocked;
    MARROWBY_OP_resolve_map_collision;
    MARROWBY_OP_find_nearby_open_position;
    MARROWBY_OP_find_safe_room_position;

    // Enemies following the officer through doors.
    MARROWBY_OP_is_enemy_transfer_pending;
    MARROWBY_OP_cancel_reverse_door_transfers;
    MARROWBY_OP_schedule_enemy_door_follow;
    MARROWBY_OP_update_door_enemy_transfers;

    // Navigation grid and waypoints.
    MARROWBY_OP_segment_is_clear;
    MARROWBY_OP_navigation_grid_key;
    MARROWBY_OP_get_navigation_grid;
    MARROWBY_OP_prewarm_navigation_for_current_map;
    MARROWBY_OP_navigation_waypoint;

    // Parkour vault.
    MARROWBY_OP_parkour_unlocked;
    MARROWBY_OP_parkour_is_driving_or_parking;
    MARROWBY_OP_parkour_input_direction;
    MARROWBY_OP_parkour_named_wall_at;
    MARROWBY_OP_parkour_landing_is_clear;
    MARROWBY_OP_parkour_action_available;
    MARROWBY_OP_try_parkour_vault;

    // Backrooms exit choice.
    MARROWBY_OP_backrooms_exit_choice_rects;
    MARROWBY_OP_open_backrooms_exit_choice;
    MARROWBY_OP_resolve_backrooms_exit_choice;
    MARROWBY_OP_draw_backrooms_exit_choice_overlay;
    // The choice's keys and buttons, for the input handler while the choice is open on the game
    // screen: true when the event was taken (every key and pointer event is, while it is open).
    bool handle_backrooms_exit_choice_input(const plume::InputEvent& event);
};

}  // namespace marrowby
