// Getting into the renovation site: its windows and bathroom fixtures as the officer meets them,
// crawling through, the first entry into the building, and the intruders who come when the
// exterior doors stay disarmed.
#include <algorithm>
#include <cmath>

#include "game/map_library.hpp"
#include "game/world_geometry.hpp"
#include "plume/format.hpp"
#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// Handles the way into the building and what follows if its doors stay unsecured, with progress
// kept as flags and totals in accordium_state. The lookup methods find a window or fixture close
// to the player, and accordium_transition_window moves the player through a window, calling
// accordium_on_enter_building when the new room is indoors. That method does its work on the first
// entry only. accordium_spawn_homeless_theft likewise acts once and sets theft_active, which lets
// accordium_update_theft move intruders and charge losses until doors_rearmed is set.
const Vector2 FIRST_LINE{640, 176};
const Vector2 SECOND_LINE{640, 205};
const Color WARN = Color::from_hex("#ef9b69");
const Color NOTE = Color::from_hex("#9fd8ff");
// Limits the running theft_loss, which includes the loss charged when the intruders first arrive.
constexpr double THEFT_CAP = 140.0;

}  // namespace

// Picks the nearest window less than 58 away by shrinking best_d with each closer match. Of two
// equally near windows the first listed wins, and an empty dictionary means none is in reach.
Dictionary RuntimeAccordium::accordium_window_near_player() {
    const plume::VariantView windows = accordium_site_room(current_room).get("windows");
    if (!windows.is_array()) return {};
    Dictionary best;
    double best_d = 58.0;
    for (const plume::VariantView w : windows.arr()) {
        if (!w.is_dictionary()) continue;
        Vector2 pos;
        if (!world_geometry::point_from_value(w.dict().get("pos"), pos)) continue;
        const double d = pos.distance_to(player_pos);
        if (d < best_d) {
            best_d = d;
            // The entry is duplicated because the result has to be an owned dictionary, not a view
            // of the map's data.
            best = w.duplicate().as_dictionary();
        }
    }
    return best;
}

// Unlike the window search, this takes the first listed fixture within reach, not the nearest, and
// a distance of exactly 68 still counts. Where fixtures stand close together, their order in the
// map decides.
Dictionary RuntimeAccordium::accordium_fixture_near_player() {
    if (current_room != "accordium_bathroom") return {};
    const plume::VariantView fixtures = accordium_site_room(current_room).get("fixtures");
    if (!fixtures.is_array()) return {};
    for (const plume::VariantView f : fixtures.arr()) {
        if (!f.is_dictionary()) continue;
        Vector2 pos;
        if (!world_geometry::point_from_value(f.dict().get("pos"), pos)) continue;
        if (pos.distance_to(player_pos) > 68.0) continue;
        Dictionary copy = f.duplicate().as_dictionary();
        // Stores the parsed point, so the caller gets a vector whatever form the map used.
        copy["pos"] = pos;
        return copy;
    }
    return {};
}

// A list that is missing or not an array means the window is still locked.
bool RuntimeAccordium::accordium_window_unlocked(const std::string& wid) {
    const Variant list = accordium_state.get("windows_unlocked", Array());
    return list.is_array() && list.as_array().has(Variant(wid));
}

void RuntimeAccordium::accordium_unlock_window(const std::string& wid) {
    // Indexing gives a reference into the state, so the repair to an array and the append both
    // take effect in place. Unlocking the same id twice leaves one entry.
    Variant& slot = accordium_state["windows_unlocked"];
    if (!slot.is_array()) slot = Array();
    if (!slot.as_array().has(Variant(wid))) slot.as_array().push_back(wid);
}

Vector2 RuntimeAccordium::accordium_window_draw_pos(Dictionary window) {
    // The presence of draw_pos decides, not whether it can be read: an unreadable one gives (0, 0)
    // and does not fall back to pos.
    const Variant v = window.has("draw_pos") ? window.get("draw_pos") : window.get("pos", Variant());
    Vector2 p;
    return world_geometry::point_from_value(v, p) ? p : Vector2();
}

void RuntimeAccordium::accordium_transition_window(Dictionary window) {
    // Saved before current_room is overwritten, because the transition guard needs both rooms.
    const std::string old_room = current_room;
    const Variant to = window.get("to_room", Variant());
    // A missing, empty or non-string destination keeps the player in the same room.
    const std::string new_room = to.is_string() && !to.str().empty() ? to.str() : old_room;
    Vector2 arrival(640, 430);
    const Variant to_pos = window.get("to_pos", Variant());
    // The room's spawn point is used only when to_pos is an array that cannot be read as a point.
    // If to_pos is missing or not an array, the default of (640, 430) stands.
    if (to_pos.is_array() && !world_geometry::point_from_value(to_pos, arrival) && map_lib)
        arrival = map_lib->get_room_spawn("the_accordium", new_room);

    current_room = new_room;
    // The arrival point is adjusted for the player's radius first, so the guard below receives the
    // position the player really has.
    player_pos = find_safe_room_position(new_room, arrival, player_radius);
    door_cooldown = 0.85;
    joystick_vector = Vector2();
    accordium_set_transition_guard(old_room, new_room, player_pos);
    if (room_is_interior(selected_map, new_room)) accordium_on_enter_building();
    add_floater("CRAWLED THROUGH WINDOW // ACCESS IMPROVISED", FIRST_LINE, NOTE, 1.7, true);
    play_sfx("cart", -17.0);
    discover_room_objects(new_room);
}

void RuntimeAccordium::accordium_on_enter_building() {
    // Set once and tested first, so later entries do not seed the tasks or show the messages
    // again.
    if (accordium_state.get("entered_building", false).booleanize()) return;
    accordium_state["entered_building"] = true;
    // Improvised access counts only without a keycard, and only if it was not recorded before.
    // With a keycard, the first entry goes straight to seeding the tasks.
    if (!accordium_state.get("keycard", false).booleanize() &&
        !accordium_state.get("access_improvised", false).booleanize()) {
        accordium_state["access_improvised"] = true;
        accordium_raise_stat("accordium_access_improvisations");
        add_floater("ACCESS IMPROVISED // WHO NEEDS A WORKING KEYCARD SYSTEM?", FIRST_LINE, NOTE, 2.5, true);
        sync_achievements(true);
    }
    accordium_seed_shift_tasks();
    add_floater("INSIDE PROPERTY // DOOR LOCK SYSTEM STILL NEEDS REARMING", SECOND_LINE, WARN, 2.8, true);
}

void RuntimeAccordium::accordium_spawn_homeless_theft() {
    // Guards against a repeated call, which would replace the intruders and charge a second
    // opening loss. This method never clears the flag.
    if (accordium_state.get("homeless_spawned", false).booleanize()) return;
    accordium_state["homeless_spawned"] = true;
    accordium_state["theft_active"] = true;
    accordium_state["theft_tick_timer"] = rng.randf_range(10.0, 16.0);

    static const char* ROOMS[] = {"accordium_lobby", "accordium_common", "accordium_dining"};
    const int64_t count = rng.randi_range(1, 3);
    Array intruders;
    for (int64_t i = 0; i < count; ++i) {
        // Walks the room list in order, so two intruders take the lobby and the common room. With
        // three at most, no room repeats.
        const std::string room = ROOMS[i % 3];
        Dictionary intruder;
        intruder["room"] = room;
        intruder["pos"] = find_safe_room_position(room, random_open_room_point(room), 18.0);
        intruder["target"] = random_open_room_point(room);
        intruder["move_timer"] = rng.randf_range(2.0, 5.0);
        intruder["phase"] = rng.randf_range(0.0, 2.0 * M_PI);
        intruder["appearance"] = generate_npc_appearance("homeless");
        intruders.push_back(intruder);
    }
    accordium_state["intruders"] = intruders;

    const int64_t loss = rng.randi_range(12, 28);
    // Each loss goes into two totals: theft_loss is the one measured against the cap, while
    // run_deductions carries the amount charged to the run. A change to one needs the same change
    // to the other.
    accordium_state["theft_loss"] = accordium_state.get("theft_loss", 0).as_int() + loss;
    accordium_state["run_deductions"] = accordium_state.get("run_deductions", 0).as_int() + loss;
    accordium_state["theft_events"] = accordium_state.get("theft_events", 0).as_int() + 1;
    add_floater(plume::format("DOORS STILL UNSECURED // PEOPLE ARE COMING INSIDE // -%d SHIFT CREDITS", {loss}),
                FIRST_LINE, WARN, 3.0, true);
}

void RuntimeAccordium::accordium_update_theft(double delta) {
    if (!accordium_state.get("theft_active", false).booleanize()) return;
    const Variant list = accordium_state.get("intruders", Array());
    if (list.is_array()) {
        for (const Variant& entry : list.as_array()) {
            if (!entry.is_dictionary()) continue;
            Dictionary intruder = entry.as_dictionary();
            const std::string room = intruder.get("room", "").as_string();
            Vector2 pos = intruder.get("pos", Vector2()).as_vector2();
            Vector2 target = intruder.get("target", Vector2()).as_vector2();
            double timer = intruder.get("move_timer", 0.0).as_float() - delta;
            // A new target is picked when the timer runs out or the intruder comes within 20 of
            // the old one, so nobody stands at a reached target waiting for the timer.
            if (timer <= 0.0 || pos.distance_to(target) < 20.0) {
                target = random_open_room_point(room);
                timer = rng.randf_range(2.8, 6.5);
            }
            // Intruders walk only in the room the player is in; elsewhere just their timers and
            // targets change. Scaling by delta keeps the speed at 34 per unit of time, so a delta
            // of 0.1 moves 3.4. The phase advances only with a step.
            if (pos.distance_to(target) > 4.0 && current_room == room) {
                const Vector2 step = (target - pos).normalized() * float(34.0 * delta);
                pos = resolve_map_collision(pos, pos + step, 16.0);
                intruder["phase"] = intruder.get("phase", 0.0).as_float() + 3.2 * delta;
            }
            intruder["pos"] = pos;
            intruder["target"] = target;
            intruder["move_timer"] = timer;
        }
    }
    // Tested before the loss timer, so nothing is charged in the update that finds the doors
    // rearmed. Clearing theft_active makes later calls return at once.
    if (accordium_state.get("doors_rearmed", false).booleanize()) {
        accordium_state["theft_active"] = false;
        accordium_state["intruders"] = Array();
        add_floater("LOCKS RESTORED // UNINVITED VISITORS CLEAR OUT", FIRST_LINE, NOTE, 2.4, true);
        return;
    }
    double tick = accordium_state.get("theft_tick_timer", 0.0).as_float() - delta;
    if (tick <= 0.0) {
        tick = rng.randf_range(13.0, 21.0);
        const int64_t lost = accordium_state.get("theft_loss", 0).as_int();
        if (double(lost) < THEFT_CAP) {
            // Trims the last loss to land exactly on the cap: with 130 already lost, a roll of 12
            // becomes 10 and the total 140. After that the timer keeps restarting but nothing more
            // is charged.
            const int64_t loss = std::min<int64_t>(rng.randi_range(6, 16), int64_t(THEFT_CAP) - lost);
            accordium_state["theft_loss"] = lost + loss;
            accordium_state["run_deductions"] = accordium_state.get("run_deductions", 0).as_int() + loss;
            accordium_state["theft_events"] = accordium_state.get("theft_events", 0).as_int() + 1;
            add_floater(plume::format("UNSECURED BUILDING // MORE PROPERTY WALKED OFF // -%d CREDITS", {loss}),
                        FIRST_LINE, WARN, 2.3, true);
        }
    }
    accordium_state["theft_tick_timer"] = tick;
}

}  // namespace marrowby
