// The renovation-site shift's own frame step, in its fixed order, and how its tasks progress while
// the officer stands at them.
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

// Shared screen point for the notices this frame step raises, so the light, the alarm, the door
// warning and the end of shift all speak from one place.
const Vector2 FIRST_LINE{640, 176};
const Color NOTE = Color::from_hex("#9fd8ff");
const Color WARN = Color::from_hex("#ef9b69");

// Worked by a button or an escort, never by standing.
bool stands_apart(const std::string& id) {
    // Ids listed here are passed over when update_accordium_service_tasks looks for the nearest
    // task, so standing beside one neither fills nor drains its progress. A new task that is
    // finished by a button or an escort needs its id added here.
    return id == "accordium_arrive" || id == "accordium_lockbox" || id == "accordium_return_car" ||
           id == "accordium_manager_tour";
}

// Takes a position either as a vector or as a list whose first two entries are x and y. Anything
// else, including a shorter list, counts as the point (0, 0).
Vector2 task_point(const Variant& v) {
    if (v.is_vector2()) return v.as_vector2();
    if (v.is_array() && v.as_array().size() >= 2)
        return Vector2(float(v.as_array().get(0).as_float()), float(v.as_array().get(1).as_float()));
    return Vector2();
}

// Stores the lowered timer back and returns it, stopping at zero: 0.01 less a delta of 0.016 gives
// 0, not a negative. A missing key counts as 0, so a caller testing for <= 0 sees it as already
// run out.
double count_down(Dictionary& s, const char* key, double delta) {
    const double left = std::max(0.0, s.get(key, 0.0).as_float() - delta);
    s[key] = left;
    return left;
}

}  // namespace

// Scans from the front and returns the first match, or -1 when no task has the id. Callers must
// test for -1 before using the result as an index.
int64_t RuntimeAccordium::service_task_index_by_id(const std::string& task_id) {
    for (size_t i = 0; i < service_tasks.size(); ++i) {
        const Variant& t = service_tasks[i];
        if (t.is_dictionary() && t.as_dictionary().get("id", "").as_string() == task_id) return int64_t(i);
    }
    return -1;
}

// Every step works on the one shared record, accordium_state, so the order matters: the drive
// comes first, then the officer's needs, then events and calls, and last the door deadline and the
// end of shift.
void RuntimeAccordium::update_accordium_level(double delta) {
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    count_down(s, "access_flash_timer", delta);
    count_down(s, "lockbox_impact_timer", delta);

    // The red light's timer runs only while the officer is in the road room, so time spent
    // elsewhere does not shorten the wait. Clearing traffic_red shuts this block, which keeps the
    // notice and click to one showing.
    if (current_room == "accordium_road" && s.get("traffic_red", false).booleanize()) {
        if (count_down(s, "traffic_timer", delta) <= 0.0) {
            s["traffic_red"] = false;
            add_floater("TRAFFIC LIGHT // GREEN", FIRST_LINE, Color::from_hex("#75d58a"), 1.8, true);
            play_sfx("click", -14.0);
        }
    }

    update_accordium_police(delta);
    update_accordium_speed_car(delta);
    if (screen != "game") return;  // a failure of the drive ended the run
    accordium_apply_needs(delta);
    if (screen != "game") return;  // the heat ended the run
    update_accordium_ambient_events(delta);
    accordium_update_officer_calls(delta);
    accordium_release_scheduled_tasks();

    if (s.get("fire_alarm_active", false).booleanize() && !s.get("fire_alarm_silenced", false).booleanize()) {
        // Set-up leaves this timer at 0, so the first frame with the alarm active beeps at once.
        // After that it restarts from a full 8.0, dropping any overshoot. The sound plays in
        // whatever room the officer is in, the text only in the two rooms tested below.
        double beep = s.get("fire_alarm_beep_timer", 0.0).as_float() - delta;
        if (beep <= 0.0) {
            beep = 8.0;
            play_sfx("radio", -17.0);
            if (current_room == "accordium_nurse_hub_a" || current_room == "accordium_main_hall")
                add_floater("BEEP... BEEP... // FALSE FIRE ALARM STILL ACTIVE", FIRST_LINE, WARN, 1.25, true);
        }
        s["fire_alarm_beep_timer"] = beep;
    }

    // Set-up stores -1 to mean that no deadline is running, which is why the test below asks for a
    // value above zero.
    const double deadline = s.get("door_rearm_deadline", -1.0).as_float();
    if (s.get("entered_building", false).booleanize() && !s.get("doors_rearmed", false).booleanize() &&
        deadline > 0.0) {
        // The deadline is a moment on the same clock as elapsed, not a countdown.
        const double remaining = deadline - elapsed;
        // The stage number limits the warning to one showing. With a deadline of 100, it appears
        // once elapsed reaches 80; at 80.7 the 19.3 left is rounded up and shown as 20.
        if (remaining > 0.0 && remaining <= 20.0 && s.get("door_rearm_warning_stage", 0).as_int() < 1) {
            s["door_rearm_warning_stage"] = int64_t(1);
            add_floater(plume::format("DOOR SYSTEM // REARM WITHIN %d SEC OR PEOPLE MAY ENTER",
                                      {int64_t(std::ceil(remaining))}),
                        FIRST_LINE, WARN, 2.4, true);
        }
        // No flag is set here, so the call repeats on each frame past the deadline while the
        // conditions above still hold.
        if (elapsed >= deadline) accordium_spawn_homeless_theft();
    }

    accordium_update_theft(delta);

    if (elapsed >= shift_length && !s.get("shift_over", false).booleanize()) {
        s["shift_over"] = true;
        // This flag is separate from shift_over, so the shift can end without adding a second
        // return task when one is already marked as added.
        if (!s.get("return_task_added", false).booleanize()) {
            s["return_task_added"] = true;
            // The parking centre is only the fallback; a stored vector for where the car was left
            // wins.
            Vector2 car = accordium_parking_center();
            const Variant stored = s.get("parked_car_pos", Variant());
            if (stored.is_vector2()) car = stored.as_vector2();
            add_service_task(make_service_task("accordium_return_car", "accordium_front", car,
                                               "Shift is over. Return to your car whenever you are ready to leave.",
                                               "RETURN TO CAR", "park_car", 0, "required", 0.0),
                             true);
            add_floater("7:00 AM // NO NEW TASKS // RETURN TO YOUR CAR WHEN READY", FIRST_LINE, NOTE, 3.0, true);
        }
    }

    // Looked up again at the end of the step, so both follow the officer's current position. An
    // early return above leaves the previous results in place.
    accordium_near_window = accordium_window_near_player();
    accordium_near_fixture = accordium_fixture_near_player();
}

void RuntimeAccordium::update_accordium_service_tasks(double delta) {
    // Cleared on each call, so the progress text disappears as soon as the officer steps out of
    // range.
    service_task_status_text.clear();
    // Runs ahead of the empty-list return, so an inspection keeps moving even when there are no
    // tasks.
    update_accordium_manager_inspection(delta);
    if (service_tasks.empty()) {
        active_service_task_index = -1;
        return;
    }
    int64_t nearest = -1;
    double nearest_d = 0.0;
    for (size_t i = 0; i < service_tasks.size(); ++i) {
        if (!service_tasks[i].is_dictionary()) continue;
        const Dictionary t = service_tasks[i].as_dictionary();
        if (t.get("room", "").as_string() != current_room || stands_apart(t.get("id", "").as_string())) continue;
        const double d = task_point(t.get("pos", Variant())).distance_to(player_pos);
        // The strict comparison means that two tasks at equal distance resolve to the one earlier
        // in the list.
        if (nearest < 0 || d < nearest_d) {
            nearest = int64_t(i);
            nearest_d = d;
        }
    }
    if (nearest < 0) return;
    active_service_task_index = nearest;
    Dictionary task = service_tasks[size_t(nearest)].as_dictionary();
    double progress = task.get("progress", 0.0).as_float();
    if (nearest_d <= INTERACTION_RANGE) {
        progress += delta;
        // The floor of 0.25 keeps the division below away from zero when a task has a duration of
        // 0.
        const double duration = std::max(0.25, task.get("duration", 2.0).as_float());
        const double fraction = std::clamp(progress / duration, 0.0, 1.0);
        // The percentage is cut, not rounded: 1.0 of 3.0 shows 33%, and 100% needs the full
        // duration.
        service_task_status_text =
            plume::format("%s %d%%", {task.get("action", "WORKING...").as_string(), int64_t(fraction * 100.0)});
        task["progress"] = progress;
        if (progress >= duration) {
            // Returning straight away means the index is not used again after completion has had
            // its chance to change the list.
            complete_service_task_by_index(nearest);
            return;
        }
    } else {
        // Out of range, progress drains at a fifth of the speed it builds: 1.5 falls to 0.5 after
        // 5 seconds away, and stops at 0. Only the nearest task in the room drains; the others
        // keep what they have.
        task["progress"] = std::max(0.0, progress - 0.2 * delta);
    }
}

}  // namespace marrowby
