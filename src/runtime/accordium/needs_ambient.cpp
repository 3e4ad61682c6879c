// The officer's needs on foot (heat outdoors, the bladder over the shift), the puddles they leave,
// and the property's own life: rabbits, a bird indoors, the wolf and the paranormal sightings.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "game/world_geometry.hpp"
#include "plume/format.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

const char* SITE_MAP = "the_accordium";
const Vector2 FIRST_LINE{640, 176};
const Vector2 BLADDER_LINE{640, 205};
const Vector2 ENCOUNTER_LINE{640, 185};

// Points per second on a scale of 0 to 100. From zero, about 244 seconds outdoors lead to heat
// stroke, while a full bar cools off indoors in about 74 seconds.
const double HEAT_GAIN = 0.41;
const double HEAT_LOSS = 1.35;
const double BLADDER_AFTER_ACCIDENT = 18.0;
const double RABBIT_RADIUS = 15.0;
const double BIRD_RADIUS = 16.0;
const size_t MAX_PUDDLES = 64;

// A missing key reads as false, so an event that has not been set up does not start.
bool flag(const Dictionary& s, const char* key) { return s.get(key, false).booleanize(); }

Vector2 as_point(const Variant& v, Vector2 fallback = Vector2()) { return v.is_vector2() ? v.as_vector2() : fallback; }

}  // namespace

// Looks the room up on the site's own map and not on the selected one.
bool RuntimeAccordium::accordium_is_outside() { return !room_is_interior(SITE_MAP, current_room); }

// Night runs over midnight, hence the "or": 23.0 and 3.0 both count, while 5.5 is already day.
bool RuntimeAccordium::accordium_is_night() {
    const double hour = get_current_hour_float();
    return hour >= 20.0 || hour < 5.5;
}

// Adds a puddle to the shared state, with the room it lies in and what caused it. The array is
// changed through a local handle and not stored again, so this relies on the handle sharing its
// contents with the slot.
void RuntimeAccordium::accordium_make_puddle(Vector2 pos, const std::string& room_id, const std::string& source) {
    Variant& slot = accordium_state["puddles"];
    // A missing or damaged entry is replaced by an empty list, and its old value is dropped.
    if (!slot.is_array()) slot = Array();
    Array puddles = slot.as_array();
    // A sink can be used again and again; the oldest puddle dries up rather than the list growing.
    while (puddles.size() >= MAX_PUDDLES) puddles.remove_at(0);
    puddles.push_back(Dictionary{{"room", room_id}, {"pos", pos}, {"source", source}});
}

// Raises or lowers both needs, gives warnings, then deals with a full bar. Nothing changes while
// the officer drives or after the shift. Heat is settled first, so if both bars fill in the same
// step the run ends without an accident.
void RuntimeAccordium::accordium_apply_needs(double delta) {
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    if (flag(s, "driving") || flag(s, "shift_over")) return;

    double heat = s.get("heat", 0.0).as_float() + (accordium_is_outside() ? HEAT_GAIN : -HEAT_LOSS) * delta;
    heat = std::clamp(heat, 0.0, 100.0);
    s["heat"] = heat;
    // A full shift adds 145 points, more than the bar holds, so it fills after about 69% of a
    // shift unless something lowers it. With a shift of 600 seconds that is about 414 seconds.
    // Shifts under 300 count as 300, which limits the rate and avoids dividing by zero.
    double pee = s.get("pee", 0.0).as_float() + 145.0 / std::max(300.0, shift_length) * delta;
    pee = std::clamp(pee, 0.0, 100.0);
    s["pee"] = pee;

    // The stage remembers which warning was given and falls back only below 48. Heat wavering
    // around 64 therefore warns once, not on each crossing.
    int64_t heat_stage = s.get("heat_warning_stage", 0).as_int();
    if (heat < 48.0) heat_stage = 0;
    // The higher warning is tested first, so a jump from 60 to 90 gives the danger text alone and
    // skips the milder one.
    if (heat >= 84.0 && heat_stage < 2) {
        heat_stage = 2;
        add_floater("HEAT DANGER // GET INSIDE OR COOL OFF", FIRST_LINE, Color::from_hex("#ef6d52"), 2.3, true);
        play_sfx("radio", -12.0);
    } else if (heat >= 64.0 && heat_stage < 1) {
        heat_stage = 1;
        add_floater("HEAT RISING // EXTENDED EXTERIOR PATROL", FIRST_LINE, Color::from_hex("#efaa5b"), 1.9, true);
    }
    s["heat_warning_stage"] = heat_stage;

    // The same scheme for the bladder: warnings at 72 and 90, reset below 50. Its texts use a
    // lower line on the screen, so they do not cover a heat warning from the same step.
    int64_t pee_stage = s.get("pee_warning_stage", 0).as_int();
    if (pee < 50.0) pee_stage = 0;
    if (pee >= 90.0 && pee_stage < 2) {
        pee_stage = 2;
        add_floater("BATHROOM EMERGENCY // FIND A FIXTURE OR PEE HERE", BLADDER_LINE, Color::from_hex("#ead55a"), 2.4,
                    true);
    } else if (pee >= 72.0 && pee_stage < 1) {
        pee_stage = 1;
        add_floater("PEE NEED RISING // MAYBE FIND THE RESTROOM", BLADDER_LINE, Color::from_hex("#d8c85c"), 1.9, true);
    }
    s["pee_warning_stage"] = pee_stage;

    if (heat >= 100.0) {
        // The flag guards the statistic alone; the failure text and end_run below it follow either
        // way.
        if (!flag(s, "heat_stroke")) {
            s["heat_stroke"] = true;
            accordium_raise_stat("accordium_heat_strokes");
            sync_achievements(true);
        }
        run_failure_reason = "HEAT STROKE // MAYBE SECURITY SHOULD HAVE INCLUDED WATER IN THE POST ORDERS.";
        end_run(false);
        return;
    }
    if (pee >= 100.0) {
        // The bar drops to 18 and not to zero, so the next emergency comes sooner than the first.
        // The warnings start over with it.
        s["pee"] = BLADDER_AFTER_ACCIDENT;
        s["pee_warning_stage"] = int64_t(0);
        s["stained"] = true;
        s["pee_accidents"] = s.get("pee_accidents", 0).as_int() + 1;
        accordium_raise_stat("accordium_pee_accidents");
        accordium_make_puddle(player_pos, current_room, "accident");
        add_floater("YOU WET YOURSELF // UNIFORM CONDITION: QUESTIONABLE", FIRST_LINE, Color::from_hex("#d6b55e"), 2.4,
                    true);
        sync_achievements(true);
    }
}

// Places 4 to 7 rabbits in the outdoor rooms, several of them possibly in the same one. Each gets
// its own position, target, speed and first rest, so they do not move in step.
Array RuntimeAccordium::accordium_seed_rabbits() {
    static const char* ROOMS[] = {"accordium_front", "accordium_west", "accordium_east", "accordium_rear",
                                  "accordium_courtyard"};
    Array rabbits;
    const int64_t count = rng.randi_range(4, 7);
    for (int64_t i = 0; i < count; ++i) {
        const std::string room = ROOMS[rng.randi_range(0, 4)];
        const Vector2 near(float(rng.randf_range(180, 1100)), float(rng.randf_range(250, 555)));
        // The random point may fall on an obstacle, so it is moved to one that is free for a
        // rabbit's radius. The target gets the same treatment.
        const Vector2 pos = find_safe_room_position(room, near, RABBIT_RADIUS);
        const Vector2 target = find_safe_room_position(room, random_open_room_point(room), RABBIT_RADIUS);
        rabbits.push_back(Dictionary{{"room", room},
                                     {"pos", pos},
                                     {"target", target},
                                     {"phase", rng.randf_range(0.0, 2.0 * M_PI)},
                                     {"facing", rng.randf() < 0.5 ? -1.0 : 1.0},
                                     {"speed", rng.randf_range(24.0, 42.0)},
                                     {"rest", rng.randf_range(0.0, 2.2)}});
    }
    return rabbits;
}

// Moves the rabbits in all rooms, including those the officer is not in. A rabbit rests, runs
// toward its target, then picks a new one. The entries are changed in place, which relies on the
// dictionaries sharing their contents with the list.
void RuntimeAccordium::accordium_update_rabbits(double delta) {
    const Variant list = accordium_state.get("rabbits", Array());
    if (!list.is_array()) return;
    for (const Variant& entry : list.as_array()) {
        if (!entry.is_dictionary()) continue;
        Dictionary r = entry.as_dictionary();
        const std::string room = r.get("room", "").as_string();
        double rest = std::max(0.0, r.get("rest", 0.0).as_float() - delta);
        const Vector2 pos = as_point(r.get("pos", Variant()));
        // A rabbit without a usable target gets its own position as one, counts as arrived, and is
        // given a new target at once.
        const Vector2 target = as_point(r.get("target", Variant()), pos);
        auto retarget = [&] {
            r["target"] = find_safe_room_position(room, random_open_room_point(room), RABBIT_RADIUS);
        };
        if (rest <= 0.0) {
            if (pos.distance_to(target) <= 18.0f) {
                // After arriving, a rabbit rests in 46% of cases, for 0.7 to 2.8 seconds.
                // Otherwise it sets off again on the next update.
                if (rng.randf() < 0.46) rest = rng.randf_range(0.7, 2.8);
                retarget();
            } else {
                const Vector2 dir = (target - pos).normalized();
                const Vector2 desired = pos + dir * float(r.get("speed", 30.0).as_float() * delta);
                // A rabbit slides against its own room's walls, wherever the officer is.
                const Vector2 moved = world_geometry::slide_move(
                    pos, desired, [&](Vector2 p) { return is_position_blocked_in_room(p, 14.0, room); });
                // A step that gains less than 0.2 units gives up the target, so a rabbit held by a
                // wall tries another direction after a short rest.
                if (moved.distance_to(pos) < 0.2f) {
                    retarget();
                    rest = rng.randf_range(0.25, 0.8);
                } else {
                    r["pos"] = moved;
                    // The facing is kept when the movement is nearly vertical, so the sprite does
                    // not flip back and forth on tiny sideways shifts.
                    if (std::fabs(dir.x) > 0.05f) r["facing"] = dir.x < 0 ? -1.0 : 1.0;
                }
            }
        }
        r["rest"] = rest;
    }
}

// Puts a bird into one of five rooms, together with the task to catch it. bird_rescue_started is
// not cleared here or in the update, so this happens once for a given state.
void RuntimeAccordium::accordium_start_bird_rescue() {
    Dictionary& s = accordium_state;
    if (flag(s, "bird_rescue_started") || flag(s, "shift_over")) return;
    static const char* ROOMS[] = {"accordium_lobby", "accordium_common", "accordium_dining", "accordium_west_hall",
                                  "accordium_east_hall"};
    const std::string room = ROOMS[rng.randi_range(0, 4)];
    const Vector2 pos = find_safe_room_position(room, random_open_room_point(room), BIRD_RADIUS);
    s["bird_rescue_room"] = room;
    s["bird_rescue_pos"] = pos;
    s["bird_rescue_target"] = find_safe_room_position(room, random_open_room_point(room), BIRD_RADIUS);
    s["bird_rescue_started"] = true;
    s["bird_rescue_darts"] = int64_t(0);
    // A short delay before the bird can dart for the first time, even if the officer is already
    // beside it.
    s["bird_rescue_flee_cooldown"] = 0.7;
    add_service_task(make_service_task("accordium_bird_rescue", room, pos,
                                       "A bird got inside during renovation. Catch it and get it back outside before "
                                       "it redecorates the property.",
                                       "TRYING TO CATCH BIRD...", "customer_task", 70, "rare_encounter", 2.0),
                     true);
    add_floater("RARE TASK // BIRD INSIDE THE BUILDING", FIRST_LINE, Color::from_hex("#dfe970"), 2.8, true);
    play_sfx("radio", -8.0);
}

// Moves the bird until the rescue is done. If its task is not on the list the bird stays where it
// is, since the position is worked out for that task.
void RuntimeAccordium::accordium_update_bird_rescue(double delta) {
    Dictionary& s = accordium_state;
    if (!flag(s, "bird_rescue_started") || flag(s, "bird_rescue_done")) return;
    const int64_t task = service_task_index_by_id("accordium_bird_rescue");
    if (task < 0) return;
    const std::string room = s.get("bird_rescue_room", "").as_string();
    Vector2 bird = as_point(s.get("bird_rescue_pos", Variant()));
    Vector2 target = as_point(s.get("bird_rescue_target", Variant()), bird);
    double cooldown = std::max(0.0, s.get("bird_rescue_flee_cooldown", 0.0).as_float() - delta);
    int64_t darts = s.get("bird_rescue_darts", 0).as_int();
    auto new_target = [&] { return find_safe_room_position(room, random_open_room_point(room), BIRD_RADIUS); };

    // On reaching its target the bird chooses another, so it keeps moving with nobody near.
    if (bird.distance_to(target) <= 18.0f) target = new_target();
    // An officer within 92 units scares the bird to a new target, at most three times and no more
    // often than every 1.15 seconds. After the third it no longer reacts and slows from 78 to 34
    // units per second, which lets him catch it.
    if (current_room == room && player_pos.distance_to(bird) <= 92.0f && cooldown <= 0.0 && darts < 3) {
        darts += 1;
        cooldown = 1.15;
        target = new_target();
        add_floater("FLAP FLAP FLAP // IT MOVED AGAIN", bird + Vector2(0, -45), Color::from_hex("#e9e2b9"), 1.2, false);
    }
    // Flies in a straight line with no collision test, unlike the rabbits; only its targets are
    // chosen to be free.
    bird = bird.move_toward(target, float((darts < 3 ? 78.0 : 34.0) * delta));
    s["bird_rescue_pos"] = bird;
    s["bird_rescue_target"] = target;
    s["bird_rescue_flee_cooldown"] = cooldown;
    s["bird_rescue_darts"] = darts;

    // The task follows the bird, so its marker and the place to act stay on the current position.
    // Like the rabbits, it is changed through a shared handle.
    Dictionary t = service_tasks[size_t(task)].as_dictionary();
    t["room"] = room;
    t["pos"] = bird;
}

// Runs once. The statistic is raised before the save, and the timer is counted down by
// update_accordium_ambient_events.
void RuntimeAccordium::accordium_start_wolf_sighting() {
    Dictionary& s = accordium_state;
    if (flag(s, "wolf_started")) return;
    s["wolf_started"] = true;
    s["wolf_timer"] = 8.5;
    accordium_raise_stat("accordium_wolf_sightings");
    add_floater("VERY RARE SIGHTING // WOLF AT THE PROPERTY LINE", ENCOUNTER_LINE, Color::from_hex("#c7d2d0"), 3.0,
                true);
    save_game();
}

void RuntimeAccordium::accordium_start_paranormal_sighting() {
    Dictionary& s = accordium_state;
    if (flag(s, "paranormal_started")) return;
    s["paranormal_started"] = true;
    s["paranormal_timer"] = 6.5;
    accordium_raise_stat("accordium_paranormal_sightings");
    // Any kind other than "alien" counts as a ghost, including a missing one. Text and color both
    // depend on this one choice.
    const bool ghost = s.get("paranormal_kind", "ghost").as_string() != "alien";
    add_floater(plume::format("VERY RARE SIGHTING // %s?", {std::string(ghost ? "GHOST" : "ALIEN")}), ENCOUNTER_LINE,
                Color::from_hex(ghost ? "#b5d8dd" : "#a5d690"), 3.0, true);
    play_sfx("radio", -11.0);
    save_game();
}

void RuntimeAccordium::update_accordium_ambient_events(double delta) {
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    accordium_update_rabbits(delta);

    // The roll decides whether the event can happen, and the trigger is the earliest time for it.
    // It waits until the officer has first entered the building.
    if (!flag(s, "bird_rescue_started") && flag(s, "bird_rescue_roll") && flag(s, "entered_building") &&
        !flag(s, "shift_over") && elapsed >= s.get("bird_rescue_trigger", 0.0).as_float())
        accordium_start_bird_rescue();
    accordium_update_bird_rescue(delta);

    // A sighting shows only to an officer on foot, at night, in its room, after its time.
    auto sighting_due = [&](const char* roll, const char* started, const char* trigger, const char* room) {
        // The trigger time is a lower limit, not an appointment. If the officer is elsewhere or in
        // the car at that time, the sighting stays due and starts when he is in the room on foot
        // during the night.
        return flag(s, roll) && !flag(s, started) && !flag(s, "driving") && accordium_is_night() &&
               elapsed >= s.get(trigger, 0.0).as_float() && current_room == s.get(room, "").as_string();
    };
    if (sighting_due("wolf_roll", "wolf_started", "wolf_trigger", "wolf_room")) accordium_start_wolf_sighting();
    // The timer stops at zero while the started flag stays set, so a sighting that has run out
    // does not begin again.
    if (flag(s, "wolf_started")) s["wolf_timer"] = std::max(0.0, s.get("wolf_timer", 0.0).as_float() - delta);
    if (sighting_due("paranormal_roll", "paranormal_started", "paranormal_trigger", "paranormal_room"))
        accordium_start_paranormal_sighting();
    if (flag(s, "paranormal_started"))
        s["paranormal_timer"] = std::max(0.0, s.get("paranormal_timer", 0.0).as_float() - delta);
}

}  // namespace marrowby
