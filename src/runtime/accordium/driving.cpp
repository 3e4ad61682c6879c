// The patrol car on the drive to the renovation site: handling, curbs, the turn island, the parking
// test and the route texts.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

namespace {

// Speeds are in map units per second and the rates in units per second squared, since both are
// multiplied by delta. Full throttle reaches top speed from rest in about 1.5 seconds (245 / 165),
// braking from there takes about 0.75 (245 / 330), and coasting to a stop about 4.2 (245 / 58).
constexpr double TOP_SPEED = 245.0;
constexpr double ACCELERATION = 165.0;
constexpr double REVERSE_BRAKE = 310.0;
constexpr double BRAKE = 330.0;
constexpr double TOP_REVERSE = 92.0;
constexpr double REVERSE_ACCELERATION = 125.0;
constexpr double COAST = 58.0;
constexpr double DEAD_ZONE = 0.08;
constexpr double STEER_RATE = 3.8;
constexpr double CAR_RADIUS = 29.0;
constexpr double EDGE_MARGIN = 30.0;
constexpr double CURB_WARNING_REPEAT = 0.45;
constexpr double ISLAND_CRASH_SPEED = 72.0;
constexpr double PARK_MAX_SPEED = 34.0;
// In radians, about 33 degrees to either side of the space's heading.
constexpr double PARK_MAX_HEADING_ERROR = 0.58;
// The parking bounds are inclusive; a heading wrapped around the circle picks up rounding.
constexpr double BOUND_SLACK = 1e-9;

// Moves value by at most step and stops exactly on target instead of passing it: from 5 toward 0
// with a step of 8 the result is 0, not -3. The step must not be negative.
double toward(double value, double target, double step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

// Brings an angle into the range from -pi up to, but not including, pi; 3pi/2 becomes -pi/2. fmod
// keeps the sign of its input, hence the extra turn for negative results. A value that is not
// finite becomes 0, which is also how the driving update recovers from a broken heading.
double wrap_angle(double a) {
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a + M_PI, 2.0 * M_PI);
    if (a < 0) a += 2.0 * M_PI;
    return a - M_PI;
}

// Inclusive on every side: the parking bounds include their edges.
bool inside_inclusive(const Rect2& r, Vector2 p) {
    return p.x >= r.position.x && p.x <= r.position.x + r.size.x && p.y >= r.position.y &&
           p.y <= r.position.y + r.size.y;
}

}  // namespace

// Takes whichever of keys and joystick pushes harder, without adding them. On a tie, including
// when both are at rest, the keys win.
Vector2 RuntimeAccordium::accordium_input_vector() {
    const Vector2 keys = held_move_keys_vector();
    return keys.length() >= joystick_vector.length() ? keys : joystick_vector;
}

// The shorter way round the circle, from 0 to pi. Headings 3.1 and -3.1 differ by 6.2 as numbers
// but only by about 0.08 as directions, which a plain subtraction would miss.
double RuntimeAccordium::accordium_angle_distance(double a, double b) { return std::fabs(wrap_angle(a - b)); }

Rect2 RuntimeAccordium::accordium_parking_rect() {
    return accordium_meta_rect("parking_rect", Rect2(540, 500, 200, 135));
}

Vector2 RuntimeAccordium::accordium_parking_center() {
    return accordium_meta_vector("parking_center", Vector2(640, 566));
}

// The fallback heading points toward smaller y, since the car moves along the cosine and sine of
// its heading.
double RuntimeAccordium::accordium_parking_heading() {
    const plume::Variant v = accordium_map_meta().get("parking_heading", plume::Variant());
    return v.is_number() ? v.as_float() : -M_PI / 2.0;
}

Vector2 RuntimeAccordium::accordium_lockbox_position() {
    return accordium_meta_vector("lockbox_pos", Vector2(320, 383));
}

// The position must lie 12 units inside the space: with the fallback rectangle that is x 552 to
// 728 and y 512 to 623. Speed counts by size, so slow reversing is accepted as well. These limits
// must stay the same as in accordium_parking_guidance, or the prompt and the test would disagree.
bool RuntimeAccordium::accordium_parking_ready() {
    if (current_room != "accordium_front" || !accordium_state.get("driving", false).booleanize()) return false;
    const double speed = accordium_state.get("car_speed", 0.0).as_float();
    const double heading = accordium_state.get("car_heading", 0.0).as_float();
    return inside_inclusive(accordium_parking_rect().grow(-12), player_pos) &&
           std::fabs(speed) <= PARK_MAX_SPEED + BOUND_SLACK &&
           accordium_angle_distance(heading, accordium_parking_heading()) <= PARK_MAX_HEADING_ERROR + BOUND_SLACK;
}

// Names the first thing still in the way, from coarse to fine. The wide zone, 70 units around the
// space, is tested first and the tight one last, so a car nearby hears about speed and heading
// before centering. The last text is reached when position, speed and heading are all within the
// limits of accordium_parking_ready.
std::string RuntimeAccordium::accordium_parking_guidance() {
    if (current_room != "accordium_front") return "FOLLOW ROUTE TO EMPLOYEE PARKING";
    const Rect2 space = accordium_parking_rect();
    const double speed = accordium_state.get("car_speed", 0.0).as_float();
    const double heading = accordium_state.get("car_heading", 0.0).as_float();
    if (!inside_inclusive(space.grow(70), player_pos)) return "ENTER THE MARKED EMPLOYEE SPACE";
    if (std::fabs(speed) > PARK_MAX_SPEED + BOUND_SLACK) return "SLOW DOWN TO PARK";
    if (accordium_angle_distance(heading, accordium_parking_heading()) > PARK_MAX_HEADING_ERROR + BOUND_SLACK)
        return "ALIGN VEHICLE WITH SPACE";
    if (!inside_inclusive(space.grow(-12), player_pos)) return "CENTER VEHICLE IN SPACE";
    return "PARK VEHICLE";
}

std::string RuntimeAccordium::accordium_route_instruction() {
    if (current_room == "accordium_gas_station") return "LEAVE THE GAS STATION";
    if (current_room == "accordium_road") return "OBEY THE LIGHT // CONTINUE LEFT";
    if (current_room == "accordium_approach") return "CONTINUE THROUGH THE WOODED APPROACH";
    if (current_room == "accordium_turn") return "RIGHT TURN // CLEAR THE CENTER ISLAND";
    if (current_room == "accordium_entry_drive") return "FOLLOW THE PROPERTY DRIVE";
    if (current_room == "accordium_front") return accordium_parking_guidance();
    return "DRIVE TO VEV URAVOZEVI";
}

// One step of the car: read its state, work out speed, steering and heading, try the new position,
// store the result, then look for doors. A delta that is zero, negative or not finite leaves
// everything untouched.
void RuntimeAccordium::update_accordium_driving(double delta) {
    if (!accordium_state.get("driving", false).booleanize()) return;
    if (!std::isfinite(delta) || delta <= 0.0) return;
    double speed = accordium_state.get("car_speed", 0.0).as_float();
    double heading = accordium_state.get("car_heading", 0.0).as_float();
    double steer = accordium_state.get("car_steer", 0.0).as_float();
    double cooldown = accordium_state.get("car_collision_cooldown", 0.0).as_float();
    if (!std::isfinite(speed)) speed = 0.0;
    if (!std::isfinite(steer)) steer = 0.0;

    const Vector2 input = accordium_input_vector();
    // Pushing up gives a negative y, so the sign is turned to make forward throttle positive.
    const double throttle = std::clamp(-double(input.y), -1.0, 1.0);
    const double steer_input = std::clamp(double(input.x), -1.0, 1.0);

    // Throttle: accelerate, brake out of the other direction, or coast.
    if (throttle > DEAD_ZONE) {
        // Forward throttle while rolling back faster than 8 first brakes to zero; below that the
        // car goes straight over to accelerating. Part throttle lowers the target speed: at half
        // throttle a car faster than 122.5 slows down to it, at the acceleration rate and not at
        // the gentler coasting rate.
        speed = speed < -8.0 ? toward(speed, 0.0, REVERSE_BRAKE * delta)
                             : toward(speed, TOP_SPEED * throttle, ACCELERATION * delta);
    } else if (throttle < -DEAD_ZONE) {
        // The same in the other direction, with the change from braking to reversing at speed 10.
        // Half a pull back aims for a reverse speed of 46.
        speed = speed > 10.0 ? toward(speed, 0.0, BRAKE * delta)
                             : toward(speed, -TOP_REVERSE * std::fabs(throttle), REVERSE_ACCELERATION * delta);
    } else {
        speed = toward(speed, 0.0, COAST * delta);
    }

    // Steering follows the input at a limited rate, so going from center to full lock takes about
    // 0.26 seconds (1 / 3.8) and keys do not jerk the car round.
    steer = toward(steer, steer_input, STEER_RATE * delta);

    // A car turns only while rolling, and harder with speed; in reverse the other way round.
    const double rolling = std::clamp(std::fabs(speed) / 42.0, 0.0, 1.0);
    // The two factors work together. Up to speed 42 rolling fades the turn in from nothing, and
    // ratio raises the rate from 0.72 to 1.72 radians per second at 190. At speed 21 that gives
    // (0.72 + 0.11) * 0.5, about 0.42.
    const double ratio = std::clamp(std::fabs(speed) / 190.0, 0.0, 1.0);
    const double rate = (0.72 + (1.72 - 0.72) * ratio) * rolling;
    heading = wrap_angle(heading + steer * rate * delta * (speed < 0.0 ? -1.0 : 1.0));

    // The center of the car is held 30 units inside the field. The clamp changes the position
    // alone; speed is kept, and the obstacle test below then sees the clamped point.
    const Rect2& field = GAME_RECT;
    Vector2 wanted = player_pos + Vector2(float(std::cos(heading)), float(std::sin(heading))) * float(speed * delta);
    wanted.x = std::clamp(wanted.x, float(field.position.x + EDGE_MARGIN),
                          float(field.position.x + field.size.x - EDGE_MARGIN));
    wanted.y = std::clamp(wanted.y, float(field.position.y + EDGE_MARGIN),
                          float(field.position.y + field.size.y - EDGE_MARGIN));

    cooldown = std::max(0.0, cooldown - delta);

    if (is_position_blocked(wanted, CAR_RADIUS)) {
        const Rect2 island = accordium_meta_rect("turn_island_rect", Rect2(625, 170, 132, 305)).grow(20);
        if (current_room == "accordium_turn" && island.has_point(wanted) && std::fabs(speed) >= ISLAND_CRASH_SPEED) {
            // This branch returns before the common write-back below, so the state is stored here
            // first. player_pos is left at the last free spot.
            accordium_state["car_speed"] = speed;
            accordium_state["car_heading"] = heading;
            accordium_state["car_steer"] = steer;
            accordium_state["car_collision_cooldown"] = cooldown;
            accordium_fail_turn_crash();
            return;
        }
        // The text and sound repeat at most once per 0.45 seconds while the car keeps touching;
        // the bounce below happens on every contact.
        if (cooldown <= 0.0) {
            add_floater("CURB / OBSTACLE // BACK UP AND REALIGN", player_pos + Vector2(0, -58),
                        Color::from_hex("#efb56a"), 0.85, false);
            play_sfx("hit", -19.0);
            cooldown = CURB_WARNING_REPEAT;
        }
        // The car rebounds with a tenth of its speed, so 60 becomes -6, and stays at its last free
        // position. The new heading is still stored, so it can turn on the spot where it hit.
        speed = -0.1 * speed;
        wanted = player_pos;
    }

    // Everything is stored before check_doors, which may stop the car at a red light or give it a
    // new room, position and heading. Writing these values afterwards would undo that.
    player_pos = wanted;
    accordium_state["car_speed"] = speed;
    accordium_state["car_heading"] = heading;
    accordium_state["car_steer"] = steer;
    accordium_state["car_collision_cooldown"] = cooldown;
    check_doors();
}

// The route_crashed flag makes this a one-time event, so the statistic is raised once. Flag,
// statistic and failure text are set before the save and before end_run.
void RuntimeAccordium::accordium_fail_turn_crash() {
    if (accordium_state.get("route_crashed", false).booleanize()) return;
    accordium_state["route_crashed"] = true;
    accordium_raise_stat("accordium_turn_crashes");
    run_failure_reason = "TOO FAST..... // THE CENTER ISLAND HAS FILED A PROPERTY-DAMAGE REPORT.";
    save_game();
    sync_achievements(true);
    play_sfx("defeat", -2.0);
    end_run(false);
}

}  // namespace marrowby
