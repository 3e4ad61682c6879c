// Door transitions: the one routine through which the officer passes between rooms on foot or by
// car, in every mode.
#include "game/map_library.hpp"
#include "game/world_geometry.hpp"
#include "plume/format.hpp"
#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

namespace {

// Rectangles are read by the map library's one rule; points as two numbers or more.
Rect2 door_rect_of(const Variant& value) {
    // A value that already holds a rectangle is used as it is; anything else goes through the map
    // library's reader.
    return value.is_rect2() ? value.as_rect2() : HeldMapLibrary::rect_from_value(value);
}

const Vector2 REFUSAL_POS{640, 176};

}  // namespace

// Without a map library the result is an empty dictionary, so check_doors then finds no doors and
// stops there, and a room name looked up this way comes back blank.
plume::Dictionary RuntimeAccordium::door_room(const std::string& room_id) {
    if (!map_lib) return {};
    // A copy: the caller may keep or change it, the loaded map stays as it was read.
    return map_lib->get_room(selected_map, room_id).duplicate();
}

std::string RuntimeAccordium::officer_gender() {
    return save_data.get("selected_skin", "").as_string() == "hivis" ? "female" : "male";
}

// Finds the first door in list order whose zone holds the officer, runs the refusals, and only
// then moves him. The order matters: refusals return before current_room or player_pos change, so
// a refused officer stays where he was. While door_cooldown is above zero nothing is tested at
// all. The driving update calls this too, with player_pos standing for the car.
void RuntimeAccordium::check_doors() {
    if (door_cooldown > 0.0) return;
    const bool accordium = is_accordium_run();
    if (accordium) accordium_refresh_transition_guard();

    const plume::Array doors = door_room(current_room).get("doors", plume::Array()).as_array();
    plume::Dictionary door;
    Rect2 rect;
    bool found = false;
    for (const Variant& entry : doors) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary candidate = entry.as_dictionary();
        // For the guard test below both rectangles grow by 10 on each side, so a door lying less
        // than 20 units from the guarded one is skipped as well, not just the very same rectangle.
        const Rect2 candidate_rect = door_rect_of(candidate.get("rect", Variant()));
        // The door the officer just came through must not send the officer straight back.
        if (accordium && accordium_door_guard_active && current_room == accordium_door_guard_room &&
            candidate_rect.grow(10).intersects(accordium_door_guard_rect.grow(10)))
            continue;
        // The zone reaches 8 units past the drawn door: a door starting at x 600 already catches
        // an officer at x 593. Where two zones overlap, the earlier entry in the list wins.
        if (!candidate_rect.grow(8).has_point(player_pos)) continue;
        door = candidate;
        rect = candidate_rect;
        found = true;
        break;
    }
    if (!found) return;

    // Every backrooms door leads into a new room; from room 100 on it may offer the way out.
    if (selected_game_mode == "backrooms") {
        // The enemy test comes before the exit test, so while that enemy is present a door at room
        // 100 or later neither offers the exit nor leads on. Once it is gone, a ready exit opens
        // the choice, and otherwise the door goes on to the next room as usual.
        if (backrooms_room_count >= 100) {
            if (has_enemy_type("jolly_roger")) {
                add_floater("EXIT SEALED // JOLLY ROGER IS STILL ON DUTY", Vector2(640, 180),
                            Color::from_hex("#ef9b69"), 1.4, true);
                door_cooldown = 0.55;
                play_sfx("hit", -16.0);
                return;
            }
            if (backrooms_secret_exit_ready) {
                open_backrooms_exit_choice();
                return;
            }
        }
        advance_backrooms_room();
        play_sfx("click", -12.0);
        return;
    }

    const std::string old_room = current_room;
    const Variant to_room = door.get("to_room", Variant());
    // A door with no usable to_room leads back into its own room. It then works as a move within
    // the room: position and cooldown change, but the steps for a real room change are skipped.
    const std::string destination = to_room.is_string() && !to_room.str().empty() ? to_room.str() : old_room;
    // Shared ending of the refusals: show the text, start a cooldown, and play the sound unless
    // told not to. The cooldown keeps an officer who stands in the doorway from getting the same
    // message on each call. The caller must still return by itself.
    auto refuse = [&](const std::string& text, const char* color, double seconds, double cooldown, double volume_db,
                      bool sound = true) {
        add_floater(text, REFUSAL_POS, Color::from_hex(color), seconds, true);
        door_cooldown = cooldown;
        if (sound) play_sfx("hit", volume_db);
    };

    // The refusals, first match wins.
    const std::string block_reason = expedition_door_block_reason(door);
    if (!block_reason.empty()) {
        refuse(block_reason, "#efb56a", 1.5, 0.45, -18.0);
        return;
    }
    // The door opens as soon as the objective index reaches its stage: a door with stage 3 refuses
    // at index 2 and lets the officer through at index 3. A door without the key counts as stage
    // 0.
    if (selected_game_mode == "story" && door.get("min_story_stage", 0).as_int() > story_objective_index) {
        refuse("ROUTE LOCKED // COMPLETE CURRENT OBJECTIVE", "#efb56a", 1.5, 0.45, -18.0);
        return;
    }
    bool keycard_swipe = false;
    if (accordium) {
        const std::string access = door.get("access", "").as_string();
        // This comes before the keycard test and does not look at the card, so holding one does
        // not open a locked door.
        if (access == "locked") {
            refuse(door.get("locked_reason", "ROOM LOCKED").as_string(), "#efb56a", 1.15, 0.65, -20.0);
            return;
        }
        if (door.get("requires_green", false).booleanize() && accordium_state.get("traffic_red", false).booleanize()) {
            refuse("RED LIGHT // WAIT FOR GREEN", "#ef7e6f", 1.0, 0.25, 0.0, false);
            // The car is stopped dead at the light. The driving update has stored its own speed
            // before it calls here, so this zero stands and is what the next update starts from.
            accordium_state.set("car_speed", 0.0);
            return;
        }
        // The card is asked for on the way in only. An officer leaving an interior room through a
        // keycard door passes without one, and no swipe is noted.
        if (access == "keycard" && !room_is_interior(selected_map, old_room)) {
            if (!accordium_state.get("keycard", false).booleanize()) {
                refuse("ACCESS DENIED // KEYCARD REQUIRED", "#efb56a", 1.2, 0.35, -18.0);
                return;
            }
            // Just remembered for now: a refusal further down can still stop the officer, and the
            // access flash needs the position he arrives at.
            keycard_swipe = true;
        }
    }
    if (selected_game_mode == "unarmed") {
        // With the parking task still on the list, any door that does not lead to one of the two
        // parking areas ends the run. The failure text is set before end_run, and the return
        // leaves the officer in the old room.
        if (!accordium && service_task_exists("park_car") && destination != "outer_parking" &&
            destination != "front_parking") {
            run_failure_reason =
                "YOU DROVE THE PATROL CAR INTO THE HOTEL. THE LOBBY IS NOW A DRIVE-THRU AND YOU ARE NOW "
                "UNEMPLOYED.";
            play_sfx("defeat", -2.0);
            end_run(false);
            return;
        }
        if (is_bathroom_blocked_for_officer(destination)) {
            refuse("I probably shouldn't go in there.", "#efb56a", 1.2, 0.35, -18.0);
            return;
        }
    }

    // Passing.
    Vector2 arrival(640, 430);
    world_geometry::point_from_value(door.get("to_pos", Variant()), arrival);
    const bool changed = destination != old_room;
    // Followers are dealt with while current_room still names the old room. They get the door's
    // rectangle and the arrival point as read from the door, not the adjusted position the officer
    // ends up with.
    if (changed) {
        cancel_reverse_door_transfers(old_room, destination);
        schedule_enemy_door_follow(old_room, destination, rect, arrival);
    }
    current_room = destination;
    // The door's arrival point is a wish. The position is fitted to the new room for the officer's
    // radius, and later steps use player_pos, not arrival, for that reason.
    player_pos = find_safe_room_position(destination, arrival, player_radius);
    if (changed) mp_mark_room_transition();
    // Longer than any of the refusal cooldowns, to give the officer time to get clear of the
    // doorway. Clearing the joystick drops the direction he was holding when he entered.
    door_cooldown = 0.9;
    joystick_vector = Vector2();

    const Variant name = door_room(destination).get("name", Variant());
    // A room without a name is announced by its id, so the message is not left blank.
    const std::string shown = name.is_string() && !name.str().empty() ? name.str() : destination;
    add_floater(plume::format("ENTERED %s", {plume::to_upper(shown)}), Vector2(640, 150), Color::from_hex("#dfe970"),
                3.0, true);
    // A door within the same room is finished here, after its message, with no guard, discovery or
    // click.
    if (!changed) return;

    if (accordium) {
        accordium_set_transition_guard(old_room, destination, player_pos);
        // A driven car takes the door's heading if the door gives one and keeps its own otherwise.
        // As with the red light, the driving update has already stored its heading, so the value
        // set here is not overwritten.
        if (accordium_state.get("driving", false).booleanize() && door.has("car_heading"))
            accordium_state.set("car_heading", door.get("car_heading").as_float());
        if (keycard_swipe) {
            accordium_record_access_flash(destination, player_pos);
            add_floater("KEYCARD ACCEPTED // EXTERIOR ACCESS", Vector2(640, 205), Color::from_hex("#75d58a"), 1.4,
                        true);
        }
        if (room_is_interior(selected_map, destination)) accordium_on_enter_building();
    }
    // Runs after current_room and player_pos are final, so whatever these calls look up already
    // shows the officer in the new room.
    discover_room_objects(destination);
    if (is_expedition_run()) expedition_on_actor_enter_room(destination, expedition_local_actor_id());
    play_sfx("click", -14.0);
}

}  // namespace marrowby
