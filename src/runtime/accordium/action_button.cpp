// The renovation site's one context action (park, lockbox, windows, fixtures, return to the car,
// pee here) and the lockbox close-up with its wheels and kicks.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "plume/format.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

namespace {

const Vector2 FIRST_LINE{640, 176};
const Color GOOD = Color::from_hex("#75d58a");
const Color AMBER = Color::from_hex("#efb56a");
const Color NOTE = Color::from_hex("#9fd8ff");

// Points on the far edges count as inside: a rect from 10 with width 5 accepts x = 15.
bool inside_inclusive(const Rect2& r, Vector2 p) {
    return p.x >= r.position.x && p.x <= r.position.x + r.size.x && p.y >= r.position.y &&
           p.y <= r.position.y + r.size.y;
}

}  // namespace

Rect2 RuntimeAccordium::accordium_action_rect() { return Rect2(930, 590, 300, 52); }
// The wheels are numbered 0 to 3 and stand 115 apart with a width of 88, so their left edges are
// at 410, 525, 640 and 755. Plus, digit and minus share a column and leave 8 pixels between rows,
// so a point hits at most one of the twelve areas.
Rect2 RuntimeAccordium::accordium_lockbox_plus_rect(int64_t i) { return Rect2(float(410 + 115 * i), 242, 88, 42); }
Rect2 RuntimeAccordium::accordium_lockbox_digit_rect(int64_t i) { return Rect2(float(410 + 115 * i), 292, 88, 78); }
Rect2 RuntimeAccordium::accordium_lockbox_minus_rect(int64_t i) { return Rect2(float(410 + 115 * i), 378, 88, 42); }
Rect2 RuntimeAccordium::accordium_overlay_primary_rect() { return Rect2(455, 500, 370, 54); }
Rect2 RuntimeAccordium::accordium_overlay_secondary_rect() { return Rect2(455, 566, 370, 50); }

// The order of the checks is the priority: the first action that applies hides those after it. The
// returned text is also the key that accordium_do_action and accordium_action_enabled compare, so
// rewording a label means changing it there as well. The call has a side effect too: it refreshes
// accordium_near_window and accordium_near_fixture, which accordium_do_action then uses.
std::string RuntimeAccordium::accordium_action_label() {
    // An open overlay takes the label away, and with it whatever accordium_do_action would do.
    if (!accordium_overlay.empty()) return "";
    const bool driving = accordium_state.get("driving", false).booleanize();
    if (driving) {
        // In the car only parking is offered: windows, the lockbox and the building wait for the
        // officer on foot.
        if (current_room == "accordium_front" && inside_inclusive(accordium_parking_rect().grow(70), player_pos))
            return accordium_parking_guidance();
    } else {
        // A resolved lockbox drops out of the choice for good, even when it held no keycard, which
        // lets the checks below apply beside it.
        if (current_room == "accordium_front" && !accordium_state.get("lockbox_resolved", false).booleanize() &&
            player_pos.distance_to(accordium_lockbox_position()) <= 78.0)
            return "OPEN LOCKBOX";
        accordium_near_window = accordium_window_near_player();
        if (!accordium_near_window.empty()) {
            // An outside window that is locked still gets a label, one that counts as disabled.
            // From inside, the same locked window can be unlocked.
            const bool unlocked = accordium_window_unlocked(accordium_near_window.get("id", "").as_string());
            if (accordium_near_window.get("exterior", false).booleanize())
                return unlocked ? "CRAWL THROUGH UNLOCKED WINDOW" : "WINDOW LOCKED";
            return unlocked ? "CRAWL OUT WINDOW" : "UNLOCK WINDOW";
        }
        accordium_near_fixture = accordium_fixture_near_player();
        if (!accordium_near_fixture.empty())
            return accordium_near_fixture.get("kind", "").as_string() == "toilet" ? "USE TOILET" : "USE SINK";
        if (accordium_state.get("entered_building", false).booleanize() && current_room == "accordium_front") {
            // The space's centre stands in when no parked position has been stored.
            Vector2 car = accordium_parking_center();
            const Variant stored = accordium_state.get("parked_car_pos", Variant());
            if (stored.is_vector2()) car = stored.as_vector2();
            if (player_pos.distance_to(car) <= 110.0) return "RETURN TO CAR / END SHIFT";
        }
    }
    // This comes last and also applies in the car, so an available window, fixture or parking hint
    // hides it. At 81.9 there is no label, at 82 there is.
    if (accordium_state.get("pee", 0.0).as_float() >= 82.0) return "PEE HERE";
    return "";
}

// These labels tell the player why something cannot be done yet. A label missing from this list
// counts as enabled, so a new refusal text has to be added here.
bool RuntimeAccordium::accordium_action_enabled(const std::string& label) {
    return label != "WINDOW LOCKED" && label != "SLOW DOWN TO PARK" && label != "ALIGN VEHICLE WITH SPACE" &&
           label != "CENTER VEHICLE IN SPACE" && label != "ENTER THE MARKED EMPLOYEE SPACE";
}

// The label is worked out again instead of being passed in, so the action fits the present state
// and the nearby window and fixture are fresh. The branches below match its exact text.
void RuntimeAccordium::accordium_do_action() {
    const std::string label = accordium_action_label();
    if (label.empty()) return;
    if (!accordium_action_enabled(label)) {
        play_sfx("hit", -18.0);
        return;
    }
    if (label == "PARK VEHICLE") {
        if (!accordium_parking_ready()) {
            play_sfx("hit", -18.0);
            return;
        }
        const Vector2 centre = accordium_parking_center();
        const double heading = accordium_parking_heading();
        // Speed, heading and distance have to be read before the lines below clear the speed and
        // move the player out of the car.
        const double speed = accordium_state.get("car_speed", 0.0).as_float();
        const double error = accordium_angle_distance(accordium_state.get("car_heading", 0.0).as_float(), heading);
        // The cost is taken off a perfect 100. Being 10 units off centre with a heading error of
        // 0.1 and a speed of 4 costs 5.5 + 4.2 + 2.2 = 11.9, rounded to 12, so the quality is 88.
        // A very poor parking job stops at 0.
        const double cost = 0.55 * player_pos.distance_to(centre) + 42.0 * error + 0.55 * std::fabs(speed);
        const int64_t quality = std::clamp<int64_t>(100 - int64_t(std::llround(cost)), 0, 100);
        accordium_state["driving"] = false;
        accordium_state["parked"] = true;
        accordium_state["car_speed"] = 0.0;
        accordium_state["car_steer"] = 0.0;
        // The centre of the space is stored, not the spot where the car stopped; the return to the
        // car later measures its distance from here.
        accordium_state["parked_car_pos"] = centre;
        accordium_state["parked_car_heading"] = heading;
        accordium_state["parking_quality"] = quality;
        // The requested spot is 92 to the right of the car, within the 110 reach of the return
        // action. That action still stays hidden until entered_building is set.
        player_pos = find_safe_room_position(current_room, centre + Vector2(92, 0), player_radius);
        // A negative index means the task is not in the list, and completing it is skipped.
        // Parking goes on and hands out the lockbox task either way.
        const int64_t arrive = service_task_index_by_id("accordium_arrive");
        if (arrive >= 0) complete_service_task_by_index(arrive);
        add_service_task(make_service_task("accordium_lockbox", "accordium_front", accordium_lockbox_position(),
                                           "Retrieve the building keycard from the lockbox. If it is missing, find "
                                           "another way inside.",
                                           "CHECK LOCKBOX", "customer_task", 35, "required", 0.0),
                         true);
        add_floater(plume::format("PARKED // ALIGNMENT %d%% // EXIT VEHICLE", {quality}), FIRST_LINE,
                    quality >= 70 ? GOOD : AMBER, 2.0, true);
        play_sfx("cart", -12.0);
        return;
    }
    // This just opens the close-up. The combination is checked, or the box kicked, through the
    // overlay's two buttons.
    if (label == "OPEN LOCKBOX") {
        accordium_overlay = "lockbox";
        accordium_overlay_status = "SHIFT NOTE COMBINATION IS ALREADY DIALED IN.";
        return;
    }
    if (label == "CRAWL THROUGH UNLOCKED WINDOW" || label == "CRAWL OUT WINDOW") {
        // The label call at the top has just stored the window this label refers to.
        accordium_transition_window(accordium_near_window);
        return;
    }
    if (label == "UNLOCK WINDOW") {
        accordium_unlock_window(accordium_near_window.get("id", "").as_string());
        add_floater("WINDOW UNLOCKED FROM INSIDE", FIRST_LINE, NOTE, 1.4, true);
        play_sfx("click", -14.0);
        return;
    }
    // The fixture's own position is used for puddles, with the player's position as a fallback.
    // The pee and return branches do not use it.
    Vector2 fixture_pos = player_pos;
    const Variant fp = accordium_near_fixture.get("pos", Variant());
    if (fp.is_vector2()) fixture_pos = fp.as_vector2();
    if (label == "USE TOILET") {
        // The need is reset before the flush is judged, so a broken toilet brings the same relief
        // and differs in the puddle it leaves.
        accordium_state["pee"] = 0.0;
        accordium_state["pee_warning_stage"] = int64_t(0);
        // The two defaults differ on purpose of the comparison: with both values absent, -1 and -2
        // do not match, and the toilet counts as broken.
        const bool works =
            accordium_near_fixture.get("index", -1).as_int() == accordium_state.get("toilet_working", -2).as_int() &&
            accordium_state.get("toilet_flush_works", false).booleanize();
        if (works) {
            add_floater("TOILET FLUSHED // MIRACLE", FIRST_LINE, GOOD, 1.4, true);
        } else {
            accordium_make_puddle(fixture_pos, current_room, "toilet");
            add_floater("TOILET DOES NOT FLUSH // THAT'S A LATER SHIFT PROBLEM", FIRST_LINE, AMBER, 1.8, true);
        }
        return;
    }
    if (label == "USE SINK") {
        accordium_state["pee"] = 0.0;
        accordium_state["pee_warning_stage"] = int64_t(0);
        accordium_make_puddle(fixture_pos, current_room, "sink");
        add_floater("YOU USED THE SINK. HR HAS NO COMMENT.", FIRST_LINE, AMBER, 1.8, true);
        return;
    }
    if (label == "PEE HERE") {
        // Relief on the floor leaves 10 where a toilet or sink leaves 0. That is still far below
        // 82, so the label goes away at once.
        accordium_state["pee"] = 10.0;
        accordium_state["pee_warning_stage"] = int64_t(0);
        accordium_state["pee_accidents"] = accordium_state.get("pee_accidents", 0).as_int() + 1;
        // The stat is raised before sync_achievements below, so the sync runs with this accident
        // counted.
        accordium_raise_stat("accordium_pee_accidents");
        accordium_make_puddle(player_pos, current_room, "floor");
        add_floater("EMERGENCY RELIEF // YELLOW PUDDLE CREATED // INCIDENT REPORT REQUIRED", FIRST_LINE, AMBER, 2.0,
                    true);
        sync_achievements(true);
        save_game();
        return;
    }
    if (label == "RETURN TO CAR / END SHIFT") {
        // Before shift_over is set, leaving counts as an early clock-out. Both cases end the run
        // through the same call and differ in this flag and the text.
        const bool early = !accordium_state.get("shift_over", false).booleanize();
        accordium_state["early_departure"] = early;
        // Despite its name this text is also set for a completed shift. It is stored before
        // end_run so that it is in place when the run ends.
        run_failure_reason =
            early ? "EARLY CLOCK-OUT // SCORE BASED ON WORK COMPLETED." : "RELIEF TIME // 7:00 AM // SHIFT COMPLETE.";
        end_run(true);
    }
}

// Just the lockbox close-up can be closed this way; the officer's call and the police stop ignore
// it. The dialed digits and the kicks live in accordium_state, so they survive closing and
// reopening.
void RuntimeAccordium::accordium_close_overlay() {
    if (accordium_overlay != "lockbox") return;
    accordium_overlay.clear();
    accordium_overlay_status.clear();
}

// Reached with false from the primary button, which compares the combination, and with true from
// the third kick, which skips that. A box already resolved is left as it is, so its task and
// keycard are not handled twice. The overlay stays open to show the result until another press
// closes it.
void RuntimeAccordium::accordium_resolve_lockbox(bool force_open) {
    if (accordium_state.get("lockbox_resolved", false).booleanize()) return;
    if (!force_open) {
        const Variant code = accordium_state.get("lockbox_code", Array());
        const Variant digits = accordium_state.get("lockbox_digits", Array());
        // Missing or wrongly sized arrays count as a wrong combination. The size check also has to
        // come before the digits are compared.
        bool same =
            code.is_array() && digits.is_array() && code.as_array().size() == 4 && digits.as_array().size() == 4;
        for (int i = 0; same && i < 4; ++i) same = code.as_array().get(i).as_int() == digits.as_array().get(i).as_int();
        if (!same) {
            accordium_overlay_status = "WRONG COMBINATION // THE BOX REMAINS EXTREMELY LOCKED.";
            play_sfx("hit", -14.0);
            return;
        }
    }
    accordium_state["lockbox_open"] = true;
    // Resolved means opened, not that a keycard was found. The flag turns the overlay's buttons
    // into close buttons and ends the digit input.
    accordium_state["lockbox_resolved"] = true;
    const int64_t task = service_task_index_by_id("accordium_lockbox");
    // The task is completed for an empty box as well, since checking it is what the task asks for.
    if (task >= 0) complete_service_task_by_index(task);
    if (accordium_state.get("keycard_present", false).booleanize()) {
        accordium_state["keycard"] = true;
        accordium_overlay_status = "KEYCARD FOUND // TAKE IT. EXTERIOR DOORS NOW ACCEPT YOUR BADGE.";
        add_floater("KEYCARD ACQUIRED // EXTERIOR ACCESS ONLINE", FIRST_LINE, GOOD, 2.3, true);
    } else {
        accordium_overlay_status = "LOCKBOX IS EMPTY // OF COURSE IT IS. FIND AN UNLOCKED WINDOW.";
        const Variant unlocked = accordium_state.get("windows_unlocked", Array());
        // The number serves the message alone; without a stored list it reads 0.
        const int64_t count = unlocked.is_array() ? int64_t(unlocked.as_array().size()) : 0;
        add_floater(plume::format("NO KEYCARD IN LOCKBOX // %d WINDOWS WERE LEFT UNLOCKED", {count}), FIRST_LINE, AMBER,
                    2.5, true);
    }
    save_game();
}

// For the lockbox the first successful press opens it and the next one closes the overlay. After a
// wrong combination the box is unresolved, so a press tries again.
void RuntimeAccordium::accordium_handle_overlay_primary() {
    if (accordium_overlay == "lockbox") {
        if (accordium_state.get("lockbox_resolved", false).booleanize()) accordium_close_overlay();
        else accordium_resolve_lockbox(false);
    } else if (accordium_overlay == "officer_call") {
        accordium_handle_officer_call_primary();
    } else if (accordium_overlay == "cop") {
        advance_police_stop_overlay();
    }
}

// The stop's stages advance one per press; while the officer waits at the cruiser the overlay is a
// banner and the stop's own clock moves it on.
void RuntimeAccordium::advance_police_stop_overlay() {
    // Presses lead from roll to id to waiting, and from ticket to receipt to done. The stage is
    // read once, so one press moves one step; a stage without a branch here, such as waiting,
    // ignores it.
    const std::string stage = accordium_state.get("cop_stage", "").as_string();
    if (stage == "roll") {
        accordium_state["cop_stage"] = "id";
        play_sfx("click", -10.0);
    } else if (stage == "id") {
        accordium_state["cop_stage"] = "waiting";
        accordium_state["cop_timer"] = 6.0;
        play_sfx("radio", -9.0);
    } else if (stage == "ticket") {
        // The fine is charged in the same press that leaves the ticket stage, so a second press
        // cannot charge it again. Deductions of 20 and a ticket of 50 give 70.
        accordium_state["run_deductions"] =
            accordium_state.get("run_deductions", 0).as_int() + accordium_state.get("ticket_amount", 0).as_int();
        accordium_state["cop_stage"] = "receipt";
        play_sfx("hit", -11.0);
        save_game();
    } else if (stage == "receipt") {
        accordium_state["cop_stage"] = "done";
        // The overlay is cleared directly because accordium_close_overlay acts on the lockbox
        // alone.
        accordium_overlay.clear();
        play_sfx("click", -14.0);
    }
}

void RuntimeAccordium::accordium_handle_overlay_secondary() {
    if (accordium_overlay != "lockbox") return;
    if (accordium_state.get("lockbox_resolved", false).booleanize()) {
        accordium_close_overlay();
        return;
    }
    // The count is kept in the state, so two kicks, a closed overlay and one more kick after
    // reopening still force the box open.
    const int64_t kicks = accordium_state.get("lockbox_kicks", 0).as_int() + 1;
    accordium_state["lockbox_kicks"] = kicks;
    accordium_state["lockbox_impact_timer"] = 0.34;
    play_sfx("melee", -7.0);
    if (kicks >= 3) {
        accordium_resolve_lockbox(true);
        return;
    }
    accordium_overlay_status = plume::format("KICK %d/3 // THE BOX IS MAKING CONCERNING METAL NOISES.", {kicks});
}

// True means the overlay has taken the click, including one that hits no button, so the caller can
// keep it from what lies beneath. False comes back just when no overlay is open.
bool RuntimeAccordium::accordium_handle_overlay_pointer(Vector2 pos) {
    if (accordium_overlay.empty()) return false;
    if (accordium_overlay == "officer_call") {
        if (accordium_overlay_primary_rect().has_point(pos)) accordium_handle_officer_call_primary();
        return true;
    }
    if (accordium_overlay == "lockbox") {
        if (!accordium_state.get("lockbox_resolved", false).booleanize()) {
            Variant& slot = accordium_state["lockbox_digits"];
            if (slot.is_array() && slot.as_array().size() >= 4) {
                Array digits = slot.as_array();
                // The first wheel hit changes and ends the call, so a click turns at most one
                // wheel by one step.
                for (int64_t i = 0; i < 4; ++i) {
                    int step = 0;
                    // A click on the digit itself counts up, the same as the plus button.
                    if (accordium_lockbox_plus_rect(i).has_point(pos) || accordium_lockbox_digit_rect(i).has_point(pos))
                        step = 1;
                    else if (accordium_lockbox_minus_rect(i).has_point(pos)) step = -1;
                    if (step == 0) continue;
                    // Adding 10 keeps the value from going negative before the remainder: 0 down
                    // gives (0 - 1 + 10) % 10 = 9, and 9 up gives 20 % 10 = 0.
                    digits[size_t(i)] = (digits.get(i).as_int() + step + 10) % 10;
                    play_sfx("click", -15.0);
                    return true;
                }
            }
        }
        // Clicks that miss the wheels get here, and once the box is resolved so do clicks on them.
        // The buttons reuse the handlers of the primary and secondary actions.
        if (accordium_overlay_primary_rect().has_point(pos)) accordium_handle_overlay_primary();
        else if (accordium_overlay_secondary_rect().has_point(pos)) accordium_handle_overlay_secondary();
        return true;
    }
    // While the stage is waiting, a click on the button changes nothing, but it is still taken by
    // the overlay.
    if (accordium_overlay == "cop" && accordium_state.get("cop_stage", "").as_string() != "waiting" &&
        accordium_overlay_primary_rect().has_point(pos))
        advance_police_stop_overlay();
    return true;
}

}  // namespace marrowby
