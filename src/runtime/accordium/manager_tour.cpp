// The property manager's inspection tour: eight stops through the building, the manager walking
// only while escorted, complaints when the officer lags, a line and a hold at each stop, and the
// tour task at the head of the task list.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "plume/format.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

const Vector2 FIRST_LINE{640, 176};
const Color GOLD = Color::from_hex("#f0cf76");
const char* TOUR_TASK = "accordium_manager_tour";

// Two distances with different effects. Within 285 the manager walks and the lag shrinks, but the
// inspection at a stop runs only within 210. At 250 the officer draws no complaint, yet the hold
// makes no progress.
const double ESCORT_RANGE = 285.0;
const double INSPECT_RANGE = 210.0;
const double ARRIVED = 16.0;
const double WALK_SPEED = 62.0;
// Smaller than the radius used to pick his start and target points, so a point found with 30 units
// of room leaves some play for a walker of 26.
const double WALK_RADIUS = 26.0;
const double FREE_RADIUS = 30.0;
const double LAG_CAP = 12.0;
const double DIALOGUE_SECONDS = 6.8;
// The index of the last entry in STOPS. It must change along with the table, since it bounds the
// array access and decides when the tour ends.
const int64_t LAST_STEP = 7;

bool flag(const Dictionary& s, const char* key) { return s.get(key, false).booleanize(); }

// Anything that is not a point reads as the origin.
Vector2 as_point(const Variant& v) { return v.is_vector2() ? v.as_vector2() : Vector2(); }

// The manager appears at entry, walks to target, and is guarded there for hold seconds. The label
// goes to the task list and the dialogue is spoken once he has arrived.
struct Stop {
    const char* room;
    Vector2 entry, target;
    double hold;
    const char* label;
    const char* dialogue;
};

// The order of the entries is the order of the tour. The lobby comes first and last, so a stop is
// known by its step number and not by its room. Entry and target are wishes that
// accordium_begin_manager_tour_step fits to the room.
const Stop STOPS[] = {
    {"accordium_lobby",
     {640, 575},
     {640, 430},
     2.5,
     "Meet Manager Q and his assistant in the front lobby.",
     "Q: Took you long enough. I paid far too much for this place to have nobody watching it."},
    {"accordium_main_hall",
     {640, 560},
     {640, 350},
     3.5,
     "Follow Manager Q down the main corridor.",
     "Q: I ordered a coastal colour scheme, not forest. Somebody is repainting all of this."},
    {"accordium_nurse_hub_a",
     {640, 555},
     {935, 345},
     4.0,
     "Guard Manager Q while he inspects the first nurses station and alarm controls.",
     "Q: The opening is a month late because the fire marshal would not sign off on faulty wiring. A month."},
    {"accordium_common",
     {330, 555},
     {700, 430},
     4.5,
     "Stay with Manager Q during the communal-area inspection.",
     "Q: These tables cost more than your entire shift. Do not lean on them."},
    {"accordium_center_hall",
     {640, 555},
     {640, 350},
     3.5,
     "Escort Manager Q through the center corridor toward the opposite side.",
     "Q: Keep these hallways clean. No more mud. I mean it this time."},
    {"accordium_nurse_hub_b",
     {640, 555},
     {790, 355},
     4.0,
     "Guard Manager Q at the second nurses station.",
     "Q: Why do you guards keep losing the key? Next time I lock you outside and let the Heat bar handle it."},
    {"accordium_secondary_hall",
     {640, 545},
     {640, 360},
     3.5,
     "Follow Manager Q toward the secondary entrance and receptionist room.",
     "Q: This entrance is for staff and visitors who know their way around. Security should know it too."},
    {"accordium_lobby",
     {760, 370},
     {640, 560},
     3.0,
     "Escort Manager Q back to the front entrance.",
     "Q: All right. Keep an eye on the place. I should not have to come back tonight."},
};

// The step comes from the stored state and may be out of range; clamping keeps the read inside the
// table. A step of 12 gives the last stop.
const Stop& stop_at(int64_t step) { return STOPS[std::clamp<int64_t>(step, 0, LAST_STEP)]; }

}  // namespace

// Builds a new list on each call, so a caller can change the result without touching the table.
Array RuntimeAccordium::accordium_manager_tour_stops() {
    Array stops;
    for (const Stop& s : STOPS)
        stops.push_back(Dictionary{{"room", s.room},
                                   {"entry", s.entry},
                                   {"target", s.target},
                                   {"hold", s.hold},
                                   {"label", s.label},
                                   {"dialogue", s.dialogue}});
    return stops;
}

// Makes the tour task match the state, which is the master copy: it adds the task if it is absent
// and otherwise refreshes it in place. It does nothing once the tour is inactive, so a finished
// task is not put back.
void RuntimeAccordium::accordium_sync_manager_tour_task() {
    Dictionary& s = accordium_state;
    if (!flag(s, "inspection_active")) return;
    const Stop& stop = stop_at(s.get("inspection_step", 0).as_int());
    const int64_t index = service_task_index_by_id(TOUR_TASK);
    if (index < 0) {
        Dictionary task = make_service_task(TOUR_TASK, stop.room, stop.target, stop.label, "ESCORTING MANAGER Q...",
                                            "customer_task", 165, "management", stop.hold);
        // The hold reached so far is carried over, so a task that has to be created again in the
        // middle of a stop does not start from zero.
        task["progress"] = s.get("inspection_hold", 0.0).as_float();
        service_tasks.insert(0, task);
        return;
    }
    // The changes are not written back to service_tasks; this relies on the dictionary sharing its
    // contents with the entry in the list. A deep copy here would lose them.
    Dictionary task = service_tasks[size_t(index)].as_dictionary();
    task["room"] = stop.room;
    task["pos"] = stop.target;
    task["label"] = stop.label;
    task["duration"] = stop.hold;
    task["progress"] = s.get("inspection_hold", 0.0).as_float();
}

// Sets the manager down at the start of a stop and clears what belonged to the previous one: hold,
// lag and warning time. He does not walk through doors between rooms but appears at the next
// entry. The record of a perfect escort is left alone because it covers the whole tour. A step
// outside the table changes nothing.
void RuntimeAccordium::accordium_begin_manager_tour_step(int64_t step) {
    if (step < 0 || step > LAST_STEP) return;
    Dictionary& s = accordium_state;
    const Stop& stop = STOPS[step];
    const Vector2 pos = find_safe_room_position(stop.room, stop.entry, FREE_RADIUS);
    s["inspection_step"] = step;
    s["inspection_manager_room"] = stop.room;
    s["inspection_manager_pos"] = pos;
    s["inspection_manager_target"] = find_safe_room_position(stop.room, stop.target, FREE_RADIUS);
    s["inspection_assistant_pos"] = pos + Vector2(-48, 18);
    s["inspection_hold"] = 0.0;
    s["inspection_lag_timer"] = 0.0;
    s["inspection_lag_warning"] = 0.0;
    // No step has the number -1, so the line for this stop will be spoken when he arrives.
    s["inspection_step_announced"] = int64_t(-1);
    // Last, because the task is built from the step and hold set above.
    accordium_sync_manager_tour_task();
}

// inspection_started stays set after the tour has ended, so a second call does nothing.
void RuntimeAccordium::accordium_start_manager_inspection() {
    Dictionary& s = accordium_state;
    if (flag(s, "inspection_started")) return;
    s["inspection_started"] = true;
    // Must be set before the first step begins: the task sync returns at once while the tour is
    // inactive, and no task would appear.
    s["inspection_active"] = true;
    s["inspection_done"] = false;
    s["inspection_perfect_escort"] = true;
    discover_entity("property_manager_q");
    discover_entity("qs_assistant");
    accordium_begin_manager_tour_step(0);
    add_floater("MANAGEMENT ON SITE // PROPERTY MANAGER Q + ASSISTANT", FIRST_LINE, GOLD, 3.2, true);
    play_sfx("radio", -7.0);
}

// Ends the tour once; the active flag turns a second call away before the statistic is raised
// again. Clearing the flag first also stops the task sync from adding the task back after it is
// completed.
void RuntimeAccordium::accordium_finish_manager_inspection() {
    Dictionary& s = accordium_state;
    if (!flag(s, "inspection_active")) return;
    s["inspection_active"] = false;
    s["inspection_done"] = true;
    s["inspection_dialogue"] = "";
    s["inspection_dialogue_timer"] = 0.0;
    accordium_raise_stat("accordium_manager_inspections");
    const bool perfect = flag(s, "inspection_perfect_escort");
    const int64_t index = service_task_index_by_id(TOUR_TASK);
    if (index >= 0) {
        // The higher reward has to be in the task before it is completed in the next line.
        if (perfect) service_tasks[size_t(index)].as_dictionary()["reward"] = int64_t(190);
        complete_service_task_by_index(index);
    }
    add_floater(plume::format(
                    "MANAGER Q INSPECTION COMPLETE // %s",
                    {std::string(perfect ? "NO COMPLAINTS ABOUT YOUR ESCORT" : "MANAGEMENT HAS FINISHED COMPLAINING")}),
                FIRST_LINE, Color::from_hex("#dfe970"), 3.0, true);
    sync_achievements(true);
    save_game();
}

// One step of the tour. Before it starts, this waits for the roll, for the officer to have entered
// the building and for the trigger time. After that it runs the dialogue clock, tracks how far the
// officer lags, and then either walks the manager or counts the hold at his stop.
void RuntimeAccordium::update_accordium_manager_inspection(double delta) {
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    if (!flag(s, "inspection_started")) {
        if (flag(s, "inspection_roll") && flag(s, "entered_building") && !flag(s, "shift_over") &&
            elapsed >= s.get("inspection_trigger", 0.0).as_float())
            accordium_start_manager_inspection();
        return;
    }
    if (!flag(s, "inspection_active")) return;

    // The dialogue clock runs wherever the officer is. At 6.8 seconds it outlasts the holds, which
    // are 4.5 at most, so a line can still be showing when the manager moves on.
    const double dialogue = std::max(0.0, s.get("inspection_dialogue_timer", 0.0).as_float() - delta);
    s["inspection_dialogue_timer"] = dialogue;
    if (dialogue <= 0.0) s["inspection_dialogue"] = "";

    const int64_t step = s.get("inspection_step", 0).as_int();
    // A stored step outside the table ends the tour instead of indexing past it.
    if (step < 0 || step > LAST_STEP) {
        accordium_finish_manager_inspection();
        return;
    }
    const Stop& stop = STOPS[step];
    // Lag and warning are worked on as local copies. complain changes only the local warning, so
    // store_lag has to follow it or the pause between complaints would be lost.
    double lag = s.get("inspection_lag_timer", 0.0).as_float();
    double warning = s.get("inspection_lag_warning", 0.0).as_float();
    // A single complaint costs the perfect escort for the rest of the tour. The cooldown is the
    // time until the next one.
    auto complain = [&](double cooldown, const char* line, double life) {
        s["inspection_perfect_escort"] = false;
        warning = cooldown;
        add_floater(line, FIRST_LINE, GOLD, life, true);
    };
    auto store_lag = [&] {
        s["inspection_lag_timer"] = lag;
        s["inspection_lag_warning"] = warning;
    };

    // The manager waits in his room while the officer is elsewhere.
    if (current_room != s.get("inspection_manager_room", "").as_string()) {
        // In another room the first complaint comes after 7 seconds of lag and the next ones 6
        // seconds apart. The cap of 12 limits the debt: however long the officer was away, 6
        // seconds at the manager's side clear it.
        lag = std::min(LAG_CAP, lag + delta);
        warning = std::max(0.0, warning - delta);
        if (lag >= 7.0 && warning <= 0.0) complain(6.0, "Q: ARE YOU GUARDING ME OR NOT? KEEP UP.", 2.4);
        store_lag();
        accordium_sync_manager_tour_task();
        return;
    }

    Vector2 manager = as_point(s.get("inspection_manager_pos", Variant()));
    const Vector2 target = as_point(s.get("inspection_manager_target", Variant()));
    const double gap = player_pos.distance_to(manager);
    const bool escorting = gap <= ESCORT_RANGE;
    if (escorting) {
        // Lag is worked off twice as fast as it builds up: 4 seconds behind are forgiven after 2
        // seconds close by. The warning time stands still meanwhile.
        lag = std::max(0.0, lag - 2.0 * delta);
    } else {
        lag = std::min(LAG_CAP, lag + delta);
        warning = std::max(0.0, warning - delta);
        // In the same room patience is shorter, 5 seconds instead of 7, and so is the pause
        // between complaints.
        if (lag >= 5.0 && warning <= 0.0) complain(5.0, "Q: HELLO? SECURITY? I'M WALKING HERE.", 2.2);
    }
    store_lag();

    if (manager.distance_to(target) > ARRIVED) {
        // Out of range he stands still, and lag goes on growing above. He walks at 62 units per
        // second, so the 145 units of the first stop take a little over 2 seconds, since he counts
        // as arrived 16 units short.
        if (escorting) {
            const Vector2 next =
                resolve_map_collision(manager, manager.move_toward(target, float(WALK_SPEED * delta)), WALK_RADIUS);
            // Facing follows the step really taken after collision. The larger axis decides, an
            // equal one counts as vertical, and a fully blocked step leaves the facing as it was.
            const Vector2 move = next - manager;
            if (move.length_squared() > 0.0f) {
                if (std::fabs(move.x) > std::fabs(move.y))
                    s["inspection_manager_facing"] = move.x < 0 ? "left" : "right";
                else s["inspection_manager_facing"] = move.y > 0 ? "front" : "back";
            }
            manager = next;
            s["inspection_manager_pos"] = manager;
            service_task_status_text = "ESCORTING MANAGER Q // STAY CLOSE";
        }
    } else if (gap <= INSPECT_RANGE) {
        // Spoken once per stop, so an officer who steps away and returns does not start the line
        // again.
        if (s.get("inspection_step_announced", -1).as_int() != step) {
            s["inspection_step_announced"] = step;
            s["inspection_dialogue"] = stop.dialogue;
            s["inspection_dialogue_timer"] = DIALOGUE_SECONDS;
            play_sfx("radio", -11.0);
        }
        // The hold grows only while the officer is near. Moving away pauses it and does not reset
        // it.
        const double hold = s.get("inspection_hold", 0.0).as_float() + delta;
        s["inspection_hold"] = hold;
        // The lower limit of 0.25 keeps the division sound for a stop with no hold. 1.75 seconds
        // of a 3.5 second hold shows as 50%, with fractions cut off.
        const double share = std::clamp(hold / std::max(0.25, stop.hold), 0.0, 1.0);
        service_task_status_text = plume::format("MANAGER Q INSPECTION // %d%%", {int64_t(share * 100.0)});
        if (hold >= stop.hold) {
            if (step >= LAST_STEP) {
                accordium_finish_manager_inspection();
            } else {
                accordium_begin_manager_tour_step(step + 1);
                add_floater("MANAGER Q MOVING TO NEXT AREA // FOLLOW HIM", FIRST_LINE, GOLD, 1.8, true);
            }
            // The step that just began has set new positions. Going on would write an assistant
            // position worked out from the old stop over the new one.
            return;
        }
    }

    const Vector2 assistant = as_point(s.get("inspection_assistant_pos", Variant()));
    const Vector2 follow = manager + Vector2(-52, 20);
    // The assistant closes part of the gap to a point behind the manager on each call. The limit
    // of 1 keeps a long delta, over about 0.24 seconds, from carrying him past it.
    s["inspection_assistant_pos"] = assistant.lerp(follow, float(std::min(1.0, 4.2 * delta)));
    accordium_sync_manager_tour_task();
}

}  // namespace marrowby
