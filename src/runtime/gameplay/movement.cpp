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

namespace {

// A downed officer in a shared run stays put whatever the input.
bool downed_in_shared_run(RuntimeGameplay& rt) {
    if (!rt.mp_game_active || rt.mp_local_player_can_act()) return false;
    rt.joystick_vector = Vector2();
    return true;
}

// On the renovation site the car drives itself while the officer is in it, and an open overlay
// holds the officer. True when that leaves nothing for the officer's own movement.
bool renovation_site_takes_over(RuntimeGameplay& rt, bool accordium, double delta) {
    if (!accordium) return false;
    if (rt.accordium_state.get("driving", false).booleanize()) {
        if (rt.accordium_overlay == "cop" && rt.accordium_state.get("cop_stage", "").as_string() != "waiting") {
            rt.accordium_state.set("car_speed", 0.0);
            return true;
        }
        rt.update_accordium_driving(delta);
        return true;
    }
    if (rt.accordium_overlay.empty()) return false;
    rt.joystick_vector = Vector2();
    return true;
}

// An officer left inside an obstacle (room change, relocation, knock-back) is put on a free spot
// before moving.
void unstick_officer(RuntimeGameplay& rt) {
    if (!rt.revive_trial_active && rt.is_position_blocked(rt.player_pos, rt.player_radius))
        rt.player_pos = rt.find_safe_room_position(rt.current_room, rt.player_pos, rt.player_radius);
}

// The keys, or the joystick when it is pushed further; a dazed officer takes no input and the
// joystick is released.
Vector2 move_input(RuntimeGameplay& rt) {
    Vector2 keys = rt.held_move_keys_vector();
    if (keys.length() > 1.0f) keys = keys.normalized();
    Vector2 input = keys;
    if (rt.joystick_vector.length() > input.length()) input = rt.joystick_vector;
    if (input.length() > 1.0f) input = input.normalized();
    if (rt.player_dazed_timer > 0.0) {
        input = Vector2();
        rt.joystick_vector = Vector2();
    }
    return input;
}

// The officer's speed with every factor of the moment, in their order.
double officer_speed(RuntimeGameplay& rt) {
    double speed = rt.player_speed;
    speed *= 1.0 + 0.03 * static_cast<double>(rt.get_active_skill_rank("flee"));
    speed *= rt.fitness_action_speed_multiplier();
    speed *= rt.content_officer_move_multiplier();
    if (rt.has_special_equipment("trauma_plates")) speed *= RuntimeState::TRAUMA_PLATES_MOVE_MULT;
    if (rt.coffee_boost_timer > 0.0) speed *= RuntimeState::COFFEE_MOVE_SPEED_MULT;
    else if (rt.coffee_crash_timer > 0.0) speed *= RuntimeState::COFFEE_CRASH_MOVE_MULT;
    if (rt.pink_sugar_timer > 0.0) speed *= 1.12;
    if (rt.slushie_timer > 0.0) speed *= 1.08;
    if (rt.flow_state_timer > 0.0) speed *= 1.15;
    if (!rt.revive_trial_active && rt.selected_game_mode == "unarmed" &&
        rt.get_active_service_task().get("id", "").as_string() == "park_car")
        speed *= 1.35;
    if (!rt.revive_trial_active && rt.is_expedition_run()) speed *= rt.expedition_local_move_mult;
    return speed;
}

// Where the input would take the officer this frame, the centre kept 22 inside the play field. A
// step that is not finite (a broken speed or frame time) is no step: clamped, it would throw the
// officer against the field's edge.
Vector2 desired_position(const RuntimeGameplay& rt, Vector2 input, double speed, double delta) {
    const plume::Rect2& field = RuntimeState::GAME_RECT;
    const double left = field.position.x + 22.0;
    const double right = field.position.x + field.size.x - 22.0;
    const double top = field.position.y + 22.0;
    const double bottom = field.position.y + field.size.y - 22.0;
    Vector2 step = input * static_cast<float>(speed * delta);
    if (!step.is_finite()) step = Vector2();
    Vector2 desired = rt.player_pos + step;
    desired.x = static_cast<float>(std::clamp(static_cast<double>(desired.x), left, right));
    desired.y = static_cast<float>(std::clamp(static_cast<double>(desired.y), top, bottom));
    return desired;
}

// The hotel car nudged into something ends the run: the only movement that can.
bool hotel_car_crashes(RuntimeGameplay& rt, Vector2 desired, bool moving, bool accordium) {
    if (rt.revive_trial_active || rt.selected_game_mode != "unarmed" || accordium) return false;
    if (!rt.service_task_exists("park_car") || !moving || !rt.is_position_blocked(desired, 27.0)) return false;
    rt.fail_hotel_car_crash();
    return true;
}

// The revive trial's arena has no walls or doors to respect.
void move_officer(RuntimeGameplay& rt, Vector2 desired) {
    if (rt.revive_trial_active) {
        rt.player_pos = desired;
        return;
    }
    rt.player_pos = rt.resolve_map_collision(rt.player_pos, desired, rt.player_radius);
    rt.check_doors();
}

// The facing follows the input even when an obstacle holds the officer.
void face_the_input(RuntimeGameplay& rt, Vector2 input, double delta) {
    rt.player_move_phase += delta * 11.0;
    rt.player_facing = rt.direction_from_vector(input);
}

}  // namespace

void RuntimeGameplay::update_player(double delta) {
    if (downed_in_shared_run(*this)) return;
    const bool accordium = is_accordium_run();
    if (renovation_site_takes_over(*this, accordium, delta)) return;

    unstick_officer(*this);
    const Vector2 input = move_input(*this);
    const Vector2 desired = desired_position(*this, input, officer_speed(*this), delta);
    const bool moving = input.length() > 0.08f;
    if (hotel_car_crashes(*this, desired, moving, accordium)) return;
    move_officer(*this, desired);
    if (moving) face_the_input(*this, input, delta);
}

}  // namespace marrowby
