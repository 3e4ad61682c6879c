// The local officer's movement for one frame, and the held keys it reads.
#include <algorithm>

#include "runtime/gameplay/runtime_gameplay.hpp"

namespace marrowby {

using plume::Key;
using plume::Vector2;

void RuntimeGameplay::input(const plume::InputEvent& event) {
    held_input.inject(event);
    RuntimeNetworking::input(event);
}

Vector2 RuntimeGameplay::held_move_keys_vector() const {
    Vector2 v;
    if (held_input.is_key_pressed(Key::A) || held_input.is_key_pressed(Key::Left)) v.x -= 1.0f;
    if (held_input.is_key_pressed(Key::D) || held_input.is_key_pressed(Key::Right)) v.x += 1.0f;
    if (held_input.is_key_pressed(Key::W) || held_input.is_key_pressed(Key::Up)) v.y -= 1.0f;
    if (held_input.is_key_pressed(Key::S) || held_input.is_key_pressed(Key::Down)) v.y += 1.0f;
    return v;
}

void RuntimeGameplay::update_player(double delta) {
    // 1. A downed officer in a shared run stays put whatever the input.
    if (mp_game_active && !mp_local_player_can_act()) {
        joystick_vector = Vector2();
        return;
    }

    // 2, 3. On the renovation site the car drives itself, and an open overlay holds the officer.
    const bool accordium = is_accordium_run();
    if (accordium && accordium_state.get("driving", false).booleanize()) {
        if (accordium_overlay == "cop" && accordium_state.get("cop_stage", "").as_string() != "waiting") {
            accordium_state.set("car_speed", 0.0);
            return;
        }
        update_accordium_driving(delta);
        return;
    }
    if (accordium && !accordium_overlay.empty()) {
        joystick_vector = Vector2();
        return;
    }

    // 4. Unstick an officer left inside an obstacle (room change, relocation, knock-back).
    if (!revive_trial_active && is_position_blocked(player_pos, player_radius))
        player_pos = find_safe_room_position(current_room, player_pos, player_radius);

    // 5, 6.
    Vector2 keys = held_move_keys_vector();
    if (keys.length() > 1.0f) keys = keys.normalized();
    Vector2 input_vec = keys;
    if (joystick_vector.length() > input_vec.length()) input_vec = joystick_vector;
    if (input_vec.length() > 1.0f) input_vec = input_vec.normalized();

    // 7.
    if (player_dazed_timer > 0.0) {
        input_vec = Vector2();
        joystick_vector = Vector2();
    }

    // 8. The speed factors, in their order.
    double speed = player_speed;
    speed *= 1.0 + 0.03 * static_cast<double>(get_active_skill_rank("flee"));
    speed *= fitness_action_speed_multiplier();
    speed *= content_officer_move_multiplier();
    if (has_special_equipment("trauma_plates")) speed *= TRAUMA_PLATES_MOVE_MULT;
    if (coffee_boost_timer > 0.0)
        speed *= COFFEE_MOVE_SPEED_MULT;
    else if (coffee_crash_timer > 0.0)
        speed *= COFFEE_CRASH_MOVE_MULT;
    if (pink_sugar_timer > 0.0) speed *= 1.12;
    if (slushie_timer > 0.0) speed *= 1.08;
    if (flow_state_timer > 0.0) speed *= 1.15;
    if (!revive_trial_active && selected_game_mode == "unarmed" &&
        get_active_service_task().get("id", "").as_string() == "park_car")
        speed *= 1.35;
    if (!revive_trial_active && is_expedition_run()) speed *= expedition_local_move_mult;

    // 9. The centre stays 22 inside the play field.
    const double left = GAME_RECT.position.x + 22.0;
    const double right = GAME_RECT.position.x + GAME_RECT.size.x - 22.0;
    const double top = GAME_RECT.position.y + 22.0;
    const double bottom = GAME_RECT.position.y + GAME_RECT.size.y - 22.0;
    Vector2 desired = player_pos + input_vec * static_cast<float>(speed * delta);
    desired.x = static_cast<float>(std::clamp(static_cast<double>(desired.x), left, right));
    desired.y = static_cast<float>(std::clamp(static_cast<double>(desired.y), top, bottom));

    // 10. The hotel car is the only movement that can end a run.
    const bool moving = input_vec.length() > 0.08f;
    if (!revive_trial_active && selected_game_mode == "unarmed" && !accordium &&
        service_task_exists("park_car") && moving && is_position_blocked(desired, 27.0)) {
        fail_hotel_car_crash();
        return;
    }

    // 11. The revive trial's arena has no walls or doors to respect.
    if (revive_trial_active) {
        player_pos = desired;
    } else {
        player_pos = resolve_map_collision(player_pos, desired, player_radius);
        check_doors();
    }

    // 12. The facing follows the input even when an obstacle holds the officer.
    if (moving) {
        player_move_phase += delta * 11.0;
        player_facing = direction_from_vector(input_vec);
    }
}

}  // namespace marrowby
