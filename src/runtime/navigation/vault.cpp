// The parkour vault: an instant hop over one short obstacle straight ahead, tested by probing the
// room's collision at points along the way.
#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/navigation/runtime_navigation.hpp"
#include "plume/format.hpp"

namespace marrowby {

using plume::Color;
using plume::Vector2;

namespace {

// Must stay in lower case, since names are lowered before the search. A word counts anywhere in
// the name, so Side_Wall_2 matches wall.
constexpr std::array<std::string_view, 6> WALL_LIKE_WORDS{"wall",  "boundary", "perimeter",
                                                          "fence", "railing",  "doorframe"};

// A collider without a text name is never wall-like, which leaves it to the width and landing
// tests.
bool has_wall_like_name(const plume::Dictionary& collider) {
    const plume::Variant name = collider.get("name", plume::Variant());
    if (!name.is_string()) return false;
    std::string lower = name.str();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view word : WALL_LIKE_WORDS)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// Screen y grows downward, so "back" points up the screen. Any other text, including an unknown
// one, means down.
Vector2 facing_vector(const std::string& facing) {
    if (facing == "right") return {1, 0};
    if (facing == "left") return {-1, 0};
    if (facing == "back") return {0, -1};
    return {0, 1};
}

}  // namespace

bool RuntimeNavigation::parkour_unlocked() { return upgrade_levels.get("parkour", 0).as_int() > 0; }

// In an accordium run the driving flag alone decides, and the parking task is not looked at.
bool RuntimeNavigation::parkour_is_driving_or_parking() {
    if (is_accordium_run()) return accordium_state.get("driving", false).booleanize();
    return selected_game_mode == "unarmed" && service_task_exists("park_car");
}

// The first source that gives a direction wins: keys, then stick, then the way the officer faces.
// A vault can therefore be aimed with nothing held.
Vector2 RuntimeNavigation::parkour_input_direction() {
    const Vector2 keys = held_move_keys_vector();
    if (keys.length() > 0.08f) return keys.normalized();
    if (joystick_vector.length() > 0.08f) return joystick_vector.normalized();
    return facing_vector(player_facing);
}

bool RuntimeNavigation::parkour_named_wall_at(Vector2 pos) {
    // Narrower than the officer: a player radius of 20 probes with 11, and the floor of 4 takes
    // over below about 7.3.
    const double radius = std::max(4.0, 0.55 * player_radius);
    // The colliders decide even in rooms that collide by image: only they carry names.
    const plume::Array colliders = get_room_colliders(current_room);
    for (const plume::Variant& entry : colliders) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary collider = entry.as_dictionary();
        if (has_wall_like_name(collider) && collider_blocks_point(collider, pos, radius)) return true;
    }
    return false;
}

// Asks for more than a bare fit: the spot itself, a point to each side and one 10 ahead must all
// be free. For a radius of 20 the side points lie 9 away and are tested with 16, the one ahead
// with 18.
bool RuntimeNavigation::parkour_landing_is_clear(Vector2 pos, Vector2 direction) {
    const double r = player_radius;
    const Vector2 side(-direction.y, direction.x);
    const float s = static_cast<float>(std::max(7.0, 0.45 * r));
    if (is_position_blocked(pos, r)) return false;
    if (is_position_blocked(pos + side * s, 0.8 * r) || is_position_blocked(pos - side * s, 0.8 * r)) return false;
    if (is_position_blocked(pos + direction * 10.0f, 0.9 * r)) return false;
    return true;
}

// Checks state only and probes no obstacle, so true does not promise that a vault will succeed.
// The vault button uses it for its look; its conditions should stay in step with the guards of
// try_parkour_vault.
bool RuntimeNavigation::parkour_action_available() {
    if (screen != "game" || !parkour_unlocked() || game_paused || upgrade_open || backrooms_exit_choice_open)
        return false;
    if (parkour_cooldown > 0.0 || player_dazed_timer > 0.0 || parkour_is_driving_or_parking()) return false;
    return !(is_accordium_run() && !accordium_overlay.empty());
}

// Works in stages: state guards, the obstacle ahead, its name and width, then a landing behind it.
// The officer's position, cooldown and stick change only after the last test, so a refused vault
// leaves them as they were. Some guards refuse silently even when show_failure is set.
bool RuntimeNavigation::try_parkour_vault(bool show_failure) {
    // Returns false whether or not it shows the text, so a guard can return its result directly.
    auto fail = [&](const std::string& text, const char* color, double seconds) {
        if (show_failure) add_floater(text, player_pos + Vector2(0, -46), Color::from_hex(color), seconds);
        return false;
    };
    if (mp_game_active && !mp_local_player_can_act()) return false;
    if (screen != "game" || game_paused || upgrade_open || backrooms_exit_choice_open) return false;
    if (!parkour_unlocked()) return false;
    if (parkour_cooldown > 0.0)
        return fail(plume::format("VAULT COOLDOWN // %.1fs", {parkour_cooldown}), "#8fa0a4", 0.65);
    if (player_dazed_timer > 0.0) return fail("VAULT DISABLED // DAZED", "#9de8f0", 0.75);
    if (parkour_is_driving_or_parking()) return fail("VAULT DISABLED // VEHICLE TASK", "#e0b96c", 0.75);
    if (is_accordium_run() && !accordium_overlay.empty()) return false;

    const Vector2 dir = parkour_input_direction().normalized();
    if (dir.length() <= 0.08f) return false;
    const double r = player_radius;
    const Vector2 start = player_pos;

    // The first blocked probe ahead is the obstacle.
    double obstacle = -1.0;
    // With a radius of 20 the probes stand at 24, 28 and so on, each tested with 17.6.
    for (double d = r + 4.0; d <= PARKOUR_NEAR_OBSTACLE_DISTANCE; d += 4.0) {
        if (is_position_blocked(start + dir * static_cast<float>(d), 0.88 * r)) {
            obstacle = d;
            break;
        }
    }
    if (obstacle < 0.0) return fail("VAULT // NO SHORT OBSTACLE", "#8fa0a4", 0.65);
    const Vector2 obstacle_point = start + dir * static_cast<float>(obstacle);
    if (parkour_named_wall_at(obstacle_point)) return fail("VAULT REJECTED // WALL-LIKE BARRIER", "#d78b76", 0.8);
    const Vector2 side(-dir.y, dir.x);
    const float lateral = static_cast<float>(std::max(52.0, 2.7 * r));
    // Too wide means blocked on both sides. With a radius of 20 the side probes lie 54 away, and
    // one free side is enough, so a long obstacle can be crossed near its end.
    if (is_position_blocked(obstacle_point + side * lateral, 0.6 * r) &&
        is_position_blocked(obstacle_point - side * lateral, 0.6 * r))
        return fail("VAULT REJECTED // BARRIER TOO WIDE", "#d78b76", 0.8);

    // The nearest clear landing past the obstacle, no deeper than the deepest crossable obstacle.
    double landing_distance = -1.0;
    // Each candidate lies 10 beyond s: an obstacle found at 24 is first tried with a landing at
    // 38, then 42. The depth limit is measured to s, not to the landing.
    for (double s = obstacle + 4.0; s <= PARKOUR_MAX_LANDING_DISTANCE; s += 4.0) {
        if (s - obstacle > PARKOUR_MAX_OBSTACLE_DEPTH) break;
        if (parkour_landing_is_clear(start + dir * static_cast<float>(s + 10.0), dir)) {
            landing_distance = s + 10.0;
            break;
        }
    }
    if (landing_distance < 0.0) return fail("VAULT REJECTED // NO CLEAR LANDING", "#d78b76", 0.85);

    Vector2 landing = start + dir * static_cast<float>(landing_distance);
    // Keeps the body inside fixed bounds: for a radius of 20, x stays within 59 to 1221 and y
    // within 126 to 659. The clamp can move the point away from the one tested, so the landing is
    // tested again below.
    landing.x = static_cast<float>(std::clamp(static_cast<double>(landing.x), 38.0 + r + 1.0, 38.0 + 1204.0 - r - 1.0));
    landing.y = static_cast<float>(std::clamp(static_cast<double>(landing.y), 105.0 + r + 1.0, 680.0 - r - 1.0));
    if (!parkour_landing_is_clear(landing, dir)) return fail("VAULT REJECTED // LANDING BLOCKED", "#d78b76", 0.85);

    // The move happens in a single step, so both ends are kept for the effect.
    parkour_fx_start = start;
    parkour_fx_end = landing;
    parkour_fx_timer = PARKOUR_FX_DURATION;
    player_pos = landing;
    player_facing = direction_from_vector(dir);
    player_move_phase += 2.4;
    parkour_cooldown = PARKOUR_COOLDOWN_SECONDS;
    // A landing inside a door's trigger takes the door only a moment later.
    door_cooldown = std::max(door_cooldown, 0.22);
    joystick_vector = Vector2();
    add_floater("VAULT // UNPAID PARKOUR", landing + Vector2(0, -52), Color::from_hex("#75ccd5"), 0.9);
    play_sfx("cart", -18.0);
    return true;
}

}  // namespace marrowby
