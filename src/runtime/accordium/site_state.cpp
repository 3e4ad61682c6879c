// The renovation-site shift's record and map data: the "accordium" block of the site's map, the
// shift set-up that rebuilds the record, the arrival task, the door guard and the keycard flash.
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "game/map_library.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

namespace {

const char* SITE_MAP = "the_accordium";

// Numbers of a list, when it holds at least `count` of them up front.
bool leading_numbers(const Variant& value, size_t count, double* out) {
    // Returns false for a non-list, a short list or a non-number among the first entries. Extra
    // entries are ignored. On failure out may be partly filled, as with a number followed by text,
    // so callers must use it only after true.
    if (!value.is_array()) return false;
    const Array a = value.as_array();
    if (a.size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!a.get(i).is_number()) return false;
        out[i] = a.get(i).as_float();
    }
    return true;
}

Variant point(Vector2 p) { return Variant(p); }

}  // namespace

// Gives an empty view when no map library is set, so callers can look up keys without testing for
// it first.
plume::DictionaryView RuntimeAccordium::accordium_site_room(const std::string& room_id) {
    if (!map_lib) return {};
    return map_lib->get_room(SITE_MAP, room_id);
}

void RuntimeAccordium::accordium_raise_stat(const std::string& key, int64_t by) {
    // Indexing creates the stats entry if it is absent, and a value that is not a dictionary is
    // replaced by an empty one. An unseen key counts from 0. Nothing is written to disk here; the
    // caller has to save.
    Variant& slot = save_data["stats"];
    if (!slot.is_dictionary()) slot = Dictionary();
    Dictionary stats = slot.as_dictionary();
    stats[key] = stats.get(key, 0).as_int() + by;
}

// Returns an empty dictionary when there is no map library or the map has no such block. Otherwise
// the result is a duplicate, so changing it leaves the loaded map alone.
Dictionary RuntimeAccordium::accordium_map_meta() {
    if (!map_lib) return {};
    const plume::VariantView meta = map_lib->get_map(SITE_MAP).get("accordium");
    if (!meta.is_dictionary()) return {};
    return meta.duplicate().as_dictionary();
}

// Expects a list starting with x and y. A missing or malformed entry gives the fallback as a
// whole, never a mix of the two. The whole block is duplicated on each call, so avoid calling this
// in a tight loop.
Vector2 RuntimeAccordium::accordium_meta_vector(const std::string& key, Vector2 fallback) {
    double v[2];
    if (!leading_numbers(accordium_map_meta().get(key, Variant()), 2, v)) return fallback;
    return Vector2(float(v[0]), float(v[1]));
}

// Works like accordium_meta_vector, but needs four numbers: x, y, width and height.
Rect2 RuntimeAccordium::accordium_meta_rect(const std::string& key, Rect2 fallback) {
    double v[4];
    if (!leading_numbers(accordium_map_meta().get(key, Variant()), 4, v)) return fallback;
    return Rect2(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

// Builds a complete new record, so a key added for the shift needs its starting value here or the
// last shift's value is lost without a replacement. The random draws share one generator: adding
// or moving a draw changes the results of those after it for the same seed.
void RuntimeAccordium::init_accordium_level() {
    Array code;
    // Four separate digits from 0 to 9, so repeats and a leading zero can occur, such as 0, 7, 7,
    // 2.
    for (int i = 0; i < 4; ++i) code.push_back(rng.randi_range(0, 9));
    const double len = shift_length;
    const Vector2 parking_center = accordium_parking_center();
    // True with probability p; chance(0.72) succeeds in about 72 of 100 shifts.
    auto chance = [&](double p) { return rng.randf() < p; };
    auto uniform = [&](double a, double b) { return rng.randf_range(a, b); };

    Dictionary s;
    // car and parking
    s["driving"] = true;
    s["parked"] = false;
    s["parked_car_pos"] = point(parking_center);
    s["parked_car_heading"] = accordium_parking_heading();
    s["parking_quality"] = int64_t(0);
    s["car_speed"] = 0.0;
    s["car_heading"] = 0.0;
    s["car_steer"] = 0.0;
    s["car_collision_cooldown"] = 0.0;
    s["route_crashed"] = false;
    // traffic light
    s["traffic_red"] = chance(0.5);
    // Drawn even when the light starts green, but update_accordium_level counts it down only while
    // the light is red.
    s["traffic_timer"] = uniform(5.0, 10.0);
    // police stop and speeding car
    s["cop_roll"] = chance(0.035);
    s["cop_started"] = false;
    s["cop_stage"] = "";
    s["cop_timer"] = 0.0;
    s["ticket_amount"] = int64_t(0);
    s["run_deductions"] = int64_t(0);
    s["speed_car_triggered"] = false;
    s["speed_car_done"] = false;
    s["speed_car_phase"] = "idle";
    s["speed_car_heading"] = M_PI;
    s["speed_car_horn_timer"] = 0.0;
    s["speed_car_nearest_gap"] = 999.0;
    // keycard, lockbox and access flash
    s["keycard_present"] = chance(0.72);
    // Picked whether or not a keycard is present, so this value alone does not show that there is
    // one.
    s["keycard_style"] = chance(0.52) ? "green_fob" : "white_lanyard";
    s["keycard"] = false;
    s["lockbox_code"] = code;
    // A duplicate, so the digits list can change without altering the code it was taken from.
    s["lockbox_digits"] = code.duplicate(true);
    s["lockbox_open"] = false;
    s["lockbox_resolved"] = false;
    s["lockbox_kicks"] = int64_t(0);
    s["lockbox_impact_timer"] = 0.0;
    // Zero means no flash is showing; accordium_record_access_flash fills in all three flash
    // values together.
    s["access_flash_timer"] = 0.0;
    s["access_flash_room"] = "";
    s["access_flash_pos"] = point(Vector2());
    // windows, entry, door rearm, theft and fire alarm
    s["windows_unlocked"] = accordium_random_unlocked_windows();
    s["entered_building"] = false;
    s["access_improvised"] = false;
    s["doors_rearmed"] = false;
    // A negative value marks the deadline as not running; update_accordium_level acts only on one
    // above zero.
    s["door_rearm_deadline"] = -1.0;
    s["door_rearm_warning_stage"] = int64_t(0);
    s["homeless_spawned"] = false;
    s["theft_active"] = false;
    s["theft_tick_timer"] = 0.0;
    s["theft_loss"] = int64_t(0);
    s["theft_events"] = int64_t(0);
    s["intruders"] = Array();
    s["fire_alarm_active"] = false;
    // Starting from zero makes the first beep come at once when the alarm becomes active.
    s["fire_alarm_beep_timer"] = 0.0;
    s["fire_alarm_silenced"] = false;
    // needs and puddles
    s["heat"] = 0.0;
    s["heat_warning_stage"] = int64_t(0);
    s["heat_stroke"] = false;
    s["pee"] = uniform(18.0, 30.0);
    s["pee_warning_stage"] = int64_t(0);
    s["pee_accidents"] = int64_t(0);
    s["stained"] = false;
    s["puddles"] = Array();
    s["toilet_working"] = rng.randi_range(0, 3);
    s["toilet_flush_works"] = chance(0.68);
    s["socks_only"] = false;
    // shift tasks
    s["task_board_live"] = false;
    s["task_seeded"] = false;
    s["scheduled_shift_tasks"] = Array();
    s["patrol_rounds_seeded"] = int64_t(0);
    s["life_tasks_seeded"] = false;
    s["life_task_ids"] = Array();
    s["life_tasks_completed"] = int64_t(0);
    s["tasks_completed"] = int64_t(0);
    s["photos_completed"] = int64_t(0);
    s["shift_over"] = false;
    s["return_task_added"] = false;
    s["early_departure"] = false;
    // manager inspection
    s["inspection_roll"] = chance(0.22);
    // Trigger times are fractions of the shift length, so they scale with it: for a length of 600
    // this one falls between 108 and 348. The time is drawn even when the roll above fails.
    s["inspection_trigger"] = len * uniform(0.18, 0.58);
    s["inspection_started"] = false;
    s["inspection_active"] = false;
    s["inspection_done"] = false;
    s["inspection_step"] = int64_t(0);
    s["inspection_manager_room"] = "";
    s["inspection_manager_pos"] = point(Vector2());
    s["inspection_manager_target"] = point(Vector2());
    s["inspection_manager_facing"] = "front";
    s["inspection_assistant_pos"] = point(Vector2());
    s["inspection_hold"] = 0.0;
    s["inspection_lag_timer"] = 0.0;
    s["inspection_lag_warning"] = 0.0;
    // The step counter starts at 0, so -1 keeps the first step from looking as if it had already
    // been announced.
    s["inspection_step_announced"] = int64_t(-1);
    s["inspection_dialogue"] = "";
    s["inspection_dialogue_timer"] = 0.0;
    s["inspection_perfect_escort"] = true;
    // ambient encounters (rabbits and the sightings' places are filled below)
    s["rabbits"] = Array();
    s["bird_rescue_roll"] = chance(0.1);
    s["bird_rescue_trigger"] = len * uniform(0.24, 0.72);
    s["bird_rescue_started"] = false;
    s["bird_rescue_done"] = false;
    s["bird_rescue_room"] = "";
    s["bird_rescue_pos"] = point(Vector2());
    s["bird_rescue_target"] = point(Vector2());
    s["bird_rescue_darts"] = int64_t(0);
    s["bird_rescue_flee_cooldown"] = 0.0;
    s["wolf_roll"] = chance(0.022);
    s["wolf_trigger"] = len * uniform(0.34, 0.8);
    s["wolf_started"] = false;
    s["wolf_room"] = "";
    s["wolf_pos"] = point(Vector2());
    s["wolf_timer"] = 0.0;
    s["paranormal_roll"] = chance(0.014);
    s["paranormal_trigger"] = len * uniform(0.38, 0.88);
    s["paranormal_started"] = false;
    s["paranormal_kind"] = "ghost";
    s["paranormal_room"] = "";
    s["paranormal_pos"] = point(Vector2());
    s["paranormal_timer"] = 0.0;
    // officer calls
    s["officer_calls"] = Array();
    s["officer_call_cursor"] = int64_t(0);
    s["officer_call_active"] = Dictionary();
    s["officer_call_message_index"] = int64_t(0);
    // score and look
    s["score_finalized"] = false;
    s["shift_score"] = int64_t(0);
    s["shift_rating"] = "";
    s["score_bonus"] = int64_t(0);
    s["detail_variant"] = rng.randi_range(0, 3);
    // The lines below write straight into accordium_state, so this assignment must come before
    // them; placed later, it would wipe out the rabbits, the sightings and the officer calls.
    accordium_state = s;

    // These members live outside the record, so replacing it does not reset them. Without this
    // block, an open overlay or a door guard could carry over from the last shift.
    accordium_near_window = Dictionary();
    accordium_near_fixture = Dictionary();
    accordium_overlay.clear();
    accordium_overlay_status.clear();
    accordium_door_guard_active = false;
    accordium_door_guard_room.clear();
    accordium_door_guard_rect = Rect2();
    // The map's own start point is used when it is given as two numbers, otherwise the point
    // written here.
    accordium_speed_car_pos = accordium_meta_vector("speed_car_start", Vector2(1210, 566));

    accordium_state["rabbits"] = accordium_seed_rabbits();

    static const char* WOLF_ROOMS[] = {"accordium_west", "accordium_east", "accordium_rear"};
    // The upper bound is the last index of the list above and must change with its length.
    const std::string wolf_room = WOLF_ROOMS[rng.randi_range(0, 2)];
    // Only a rough spot inside the middle of the room; find_safe_room_position turns it into the
    // position that is stored. Room and place are chosen even when wolf_roll failed.
    const Vector2 wolf_near(float(uniform(210.0, 1070.0)), float(uniform(245.0, 520.0)));
    accordium_state["wolf_room"] = wolf_room;
    accordium_state["wolf_pos"] = point(find_safe_room_position(wolf_room, wolf_near, 22.0));

    static const char* SIGHTING_ROOMS[] = {"accordium_front",     "accordium_west",   "accordium_east",
                                           "accordium_rear",      "accordium_lobby",  "accordium_west_hall",
                                           "accordium_east_hall", "accordium_common", "accordium_dining"};
    // Nine rooms, so the index runs from 0 to 8. A room added to the list is not picked until this
    // bound is raised.
    const std::string sighting_room = SIGHTING_ROOMS[rng.randi_range(0, 8)];
    accordium_state["paranormal_room"] = sighting_room;
    // Replaces the "ghost" placed in the record earlier; about 52 in 100 shifts keep that kind.
    accordium_state["paranormal_kind"] = chance(0.52) ? "ghost" : "alien";
    accordium_state["paranormal_pos"] =
        point(find_safe_room_position(sighting_room, random_open_room_point(sighting_room), 22.0));

    accordium_state["officer_calls"] = accordium_seed_officer_calls();

    // Counted before the save so that the saved data includes this run, and the achievements are
    // synced after both.
    accordium_raise_stat("accordium_runs");
    save_game();
    sync_achievements(true);
}

// Clears the task list, the scheduled definitions and their cursor together, so the cursor cannot
// point into an old list. The arrival task is then the only one, and because stands_apart names
// it, standing near it makes no progress.
void RuntimeAccordium::init_accordium_service_tasks() {
    service_task_uid = 1;
    service_task_family_cooldowns = Dictionary();
    service_tasks = Array();
    scheduled_service_defs = Array();
    scheduled_service_cursor = 0;
    active_service_task_index = -1;
    service_task_status_text.clear();
    add_service_task(make_service_task("accordium_arrive", "accordium_front", accordium_parking_center(),
                                       "Drive to Vev Uravozevi and park slowly inside the marked employee space.",
                                       "PARK VEHICLE", "park_car", 35, "required", 0.0),
                     false);
}

// Marks the door the officer has just come through, seen from the new room: of the doors leading
// back to old_room, the one whose centre lies nearest to target_pos. Both rooms' names are needed
// because two rooms may share several doors.
void RuntimeAccordium::accordium_set_transition_guard(const std::string& old_room, const std::string& new_room,
                                                      Vector2 target_pos) {
    accordium_door_guard_active = false;
    accordium_door_guard_room.clear();
    accordium_door_guard_rect = Rect2();
    // The old guard is already cleared at this point, so a move within one room leaves no guard.
    if (old_room == new_room) return;
    bool found = false;
    Rect2 best;
    double best_d2 = 0.0;
    for (const Variant& entry : door_room(new_room).get("doors", Array()).as_array()) {
        if (!entry.is_dictionary()) continue;
        const Dictionary door = entry.as_dictionary();
        if (door.get("to_room", "").as_string() != old_room) continue;
        const Rect2 r = HeldMapLibrary::rect_from_value(door.get("rect", Variant()));
        const Vector2 c = r.position + r.size * 0.5f;
        // Squared distance is enough for comparing and saves a square root. A door at (100, 200)
        // sized 40 by 80 has its centre at (120, 240); a target of (150, 240) gives 900.
        const double d2 =
            double(c.x - target_pos.x) * (c.x - target_pos.x) + double(c.y - target_pos.y) * (c.y - target_pos.y);
        // The found flag lets the first matching door in whatever its distance; after that only a
        // strictly nearer one replaces it.
        if (!found || d2 < best_d2) {
            found = true;
            best = r;
            best_d2 = d2;
        }
    }
    // With no door leading back, the guard stays off, as cleared at the top.
    if (!found) return;
    accordium_door_guard_active = true;
    accordium_door_guard_room = new_room;
    accordium_door_guard_rect = best;
}

void RuntimeAccordium::accordium_refresh_transition_guard() {
    if (!accordium_door_guard_active) return;
    // The guard holds while the officer stays in the same room and within 26 units of the door's
    // rectangle on each side: a door from x 100 to 140 holds from 74 to 166. Once dropped, it
    // stays off until accordium_set_transition_guard sets it again, even if the officer walks
    // back.
    if (current_room != accordium_door_guard_room || !accordium_door_guard_rect.grow(26).has_point(player_pos)) {
        accordium_door_guard_active = false;
        accordium_door_guard_room.clear();
        accordium_door_guard_rect = Rect2();
    }
}

// A new flash overwrites one still showing and restarts its time. update_accordium_level counts
// the 0.62 down to zero, which takes about 37 frames at 60 frames a second.
void RuntimeAccordium::accordium_record_access_flash(const std::string& room_id, Vector2 pos) {
    accordium_state["access_flash_room"] = room_id;
    accordium_state["access_flash_pos"] = Variant(pos);
    accordium_state["access_flash_timer"] = 0.62;
}

}  // namespace marrowby
