// The two scripted events of the drive in: the police stop on the wooded approach (its start, the
// wait at the cruiser and the fine) and the speeding car that tailgates through the right turn.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// Shared by the notices of both road events.
const Vector2 FIRST_LINE{640, 176};
// The stop begins once the player's x falls below this, as the approach is driven towards smaller
// x.
const double STOP_X = 900.0;
// Compared in the input's own precision, so that a stick held at 0.28 waits it out.
const float FLEE_INPUT = 0.28f;
// The speed the car is given as it leaves the stop, since beginning the stop set it to zero.
const double FLEE_SPEED = 70.0;

// Moves a value towards its target by at most one step and lands on it exactly, so it never swings
// past. From 600 to 566 by 14.5 gives 585.5; from 570 it gives 566.
double step_toward(double from, double to, double by) {
    if (std::fabs(to - from) <= by) return to;
    return from + (to > from ? by : -by);
}

}  // namespace

// Starts the stop once per shift state: cop_started stays set, so a repeated call returns before
// it can raise the statistic again. The statistic goes up before achievements are synced and the
// game saved.
void RuntimeAccordium::accordium_begin_police_stop() {
    Dictionary& s = accordium_state;
    if (s.get("cop_started", false).booleanize()) return;
    s["cop_started"] = true;
    s["cop_stage"] = "roll";
    s["car_speed"] = 0.0;
    accordium_overlay = "cop";
    accordium_raise_stat("accordium_cop_stops");
    sync_achievements(true);
    save_game();
}

// Starts the stop when cop_roll is set and the player gets far enough, then runs only the timed
// waiting stage, which ends in flight or a ticket. The other stages do not advance here.
void RuntimeAccordium::update_accordium_police(double delta) {
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    if (!s.get("cop_roll", false).booleanize()) return;
    if (!s.get("cop_started", false).booleanize()) {
        if (current_room == "accordium_approach" && player_pos.x < STOP_X) accordium_begin_police_stop();
        return;
    }
    if (s.get("cop_stage", "").as_string() != "waiting") return;

    const double left = std::max(0.0, s.get("cop_timer", 0.0).as_float() - delta);
    s["cop_timer"] = left;
    // Driving off wins over the wait running out in the same frame.
    if (accordium_input_vector().length() > FLEE_INPUT) {
        s["cop_stage"] = "done";
        if (accordium_overlay == "cop") accordium_overlay.clear();
        s["car_speed"] = FLEE_SPEED;
        accordium_raise_stat("accordium_cop_fled");
        add_floater("DID I JUST DO THAT? // YOU LEFT THE TRAFFIC STOP", FIRST_LINE, Color::from_hex("#efb56a"), 2.5,
                    true);
        sync_achievements(true);
        save_game();
        return;
    }
    if (left <= 0.0) {
        // Leaving the waiting stage means the fine is drawn once and not again on the next frame.
        s["cop_stage"] = "ticket";
        s["ticket_amount"] = rng.randi_range(5, 25);
        accordium_overlay = "cop";
    }
}

// Runs the tailgating car through closing, passing and done. The phase is read once per frame, so
// a change made while closing takes effect on the next one. The car's position lives in a member,
// while its phase, horn timer and flags live in the shift state.
void RuntimeAccordium::update_accordium_speed_car(double delta) {
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    if (current_room != "accordium_turn" || s.get("speed_car_done", false).booleanize()) return;
    const double min_gap = accordium_map_meta().get("speed_car_min_gap", 88.0).as_float();
    const Vector2 me = player_pos;

    if (!s.get("speed_car_triggered", false).booleanize()) {
        const double trigger_x = accordium_map_meta().get("speed_car_trigger_x", 1090.0).as_float();
        if (!(me.x < trigger_x && me.y > 445.0)) return;
        s["speed_car_triggered"] = true;
        s["speed_car_phase"] = "closing";
        s["speed_car_heading"] = M_PI;
        s["speed_car_horn_timer"] = 0.12;
        const Vector2 start = accordium_meta_vector("speed_car_start", Vector2(1210, 566));
        // The car starts at least 190 behind the player, who is heading towards smaller x, and
        // within the lane. For a player at 1085, 560 and the default start, x is 1275 and y is
        // 578.
        accordium_speed_car_pos = Vector2(std::max(start.x, me.x + 190.0f), std::clamp(me.y + 18.0f, 520.0f, 590.0f));
        add_floater("CHECK MIRROR! // CAR CLOSING FAST", FIRST_LINE, Color::from_hex("#ef7e6f"), 1.65, true);
        play_sfx("radio", -7.0);
        return;
    }

    double horn = std::max(0.0, s.get("speed_car_horn_timer", 0.0).as_float() - delta);
    const std::string phase = s.get("speed_car_phase", "idle").as_string();
    Vector2 car = accordium_speed_car_pos;
    if (phase == "closing") {
        const double target_y = std::clamp(double(me.y) + 16.0, 520.0, 590.0);
        const double target_x = me.x + min_gap;
        // It catches up quickly from afar, then slows within 150 so that it hangs behind the
        // player.
        const double rate = (car.x - me.x > 150.0) ? 355.0 : 235.0;
        car.x = float(step_toward(car.x, target_x, rate * delta));
        car.y = float(step_toward(car.y, target_y, 105.0 * delta));
        car.x = std::max(car.x, float(me.x + min_gap));  // it never closes in nearer than the gap
        s["speed_car_heading"] = M_PI;
        const double gap = car.distance_to(me);
        // Keeps the smallest gap seen so far; 999 stands in until the first one is recorded.
        if (gap < s.get("speed_car_nearest_gap", 999.0).as_float()) s["speed_car_nearest_gap"] = gap;
        if (horn <= 0.0) {
            // The horn sounds louder and more often when near: every 0.72 seconds or so at a gap
            // of 120, against 1.05 at 145 or more.
            const bool close = gap < 145.0;
            play_sfx("radio", close ? -9.0 : -12.0);
            horn = close ? 0.72 : 1.05;
        }
        const double heading = s.get("car_heading", 0.0).as_float();
        // The pass starts once the player is through the turn, either by position or by heading
        // within 0.92 radians, about 53 degrees, of straight up the screen.
        if (me.y < 470.0 || accordium_angle_distance(heading, -M_PI / 2) <= 0.92) {
            s["speed_car_phase"] = "passing";
            add_floater("BEEEEEP!! // IT BLOWS PAST BEHIND YOU", FIRST_LINE, Color::from_hex("#efb56a"), 1.15, true);
        }
    } else if (phase == "passing") {
        s["speed_car_heading"] = M_PI;
        car.x -= float(385.0 * delta);
        car.y = float(step_toward(car.y, 566.0, 145.0 * delta));
        // No new horn starts once the car is nearly off the left side.
        if (horn <= 0.0 && car.x > 120.0f) {
            play_sfx("radio", -11.0);
            horn = 0.82;
        }
        const Vector2 end = accordium_meta_vector("speed_car_pass_end", Vector2(70, 566));
        if (car.x <= end.x) {
            // This flag makes later frames return early, so the event does not run again.
            s["speed_car_done"] = true;
            s["speed_car_phase"] = "done";
        }
    }
    accordium_speed_car_pos = car;
    s["speed_car_horn_timer"] = horn;
}

}  // namespace marrowby
