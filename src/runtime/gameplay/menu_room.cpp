// The walkable room behind the main menu: its own map, room, hour and simpler collision, the loose
// rewards (credited and saved the moment they are walked over), the hidden door to the backrooms
// and the room's own doors. It never touches the shift's map or room.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/map_library.hpp"
#include "game/world_geometry.hpp"
#include "plume/format.hpp"
#include "runtime/gameplay/runtime_gameplay.hpp"

namespace marrowby {

namespace {

// Runs a small walkable scene on menu_ state of its own. Setup picks a map, room and hour, places
// the officer and rolls the room's secrets; passing a door changes the room and rolls them again.
// Each frame moves the officer against the room's colliders, then handles rewards, the hidden door
// and the ordinary doors, in that order. Position tests, safe spots and reward points all go
// through menu_position_blocked, which reads the current menu map and room, so those two must be
// set before anything is placed.
constexpr std::array<const char*, 5> MENU_MAPS = {"corvane_plaza", "southside_quickmart", "grand_hotel",
                                                  "story_city_01", "vavezira_corvane"};
constexpr const char* FALLBACK_MAP = "corvane_plaza";
constexpr double OFFICER_RADIUS = 20.0;
constexpr double OFFICER_SPEED = 190.0;
// Smaller than the trigger margin below, so a door reacts slightly before its opening begins to
// override colliders.
constexpr double DOOR_OPENING_MARGIN = 6.0;
constexpr double DOOR_TRIGGER_MARGIN = 8.0;
constexpr double MENU_DOOR_COOLDOWN = 0.65;
// Stands in wherever no better point is known: a failed search, or a door that names no usable
// destination.
const plume::Vector2 DEFAULT_TARGET{640.0f, 430.0f};
constexpr double SAFE_RINGS[] = {30, 55, 85, 125, 170};
constexpr double REWARD_RADIUS = 18.0;
constexpr double REWARD_MIN_DISTANCE = 100.0;
constexpr int REWARD_POINT_ATTEMPTS = 40;
constexpr double REWARD_COLLECT_DISTANCE = 28.0;
constexpr double HIDDEN_DOOR_RADIUS = 22.0;
constexpr double HIDDEN_DOOR_HOLD_DISTANCE = 42.0;
// Progress lost per second away from the door: after a hold of 1.3 seconds, two seconds away bring
// it back to nothing.
constexpr double HIDDEN_DOOR_DECAY = 0.65;
const std::array<plume::Vector2, 6> HIDDEN_DOOR_ORIGINS = {plume::Vector2(110, 220), plume::Vector2(1170, 220),
                                                           plume::Vector2(110, 565), plume::Vector2(1170, 565),
                                                           plume::Vector2(640, 155), plume::Vector2(640, 620)};
const plume::Color EAP_COLOR = plume::Color::from_hex("#e9e66c");
const plume::Color CREDITS_COLOR = plume::Color::from_hex("#75ccd5");

plume::DictionaryView rooms_of(const plume::DictionaryView& map) { return map.get("rooms").dict(); }

// A key not yet in the save counts as 0, so the first reward creates it.
void add_save_int(plume::Dictionary& save, const char* key, int64_t amount) {
    save.set(key, save.get(key, 0).as_int() + amount);
}

}  // namespace

// The order matters: map and room first, then the officer's position, then the secrets, whose
// rewards are placed at a distance from that position.
void RuntimeGameplay::setup_main_menu_scene() {
    const std::string map_id = MENU_MAPS[static_cast<size_t>(rng.randi_range(0, MENU_MAPS.size() - 1))];
    const plume::DictionaryView rooms = rooms_of(map_lib->get_map(map_id));
    // A map without rooms leaves nothing to draw from, and the range 0 to size - 1 would be
    // invalid. The fallback map's own start room is taken instead.
    if (rooms.empty()) {
        menu_map_id = FALLBACK_MAP;
        menu_room_id = map_lib->get_start_room(FALLBACK_MAP);
    } else {
        menu_map_id = map_id;
        menu_room_id =
            rooms.key_at(static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(rooms.size()) - 1))).as_string();
    }
    // With no start options the previous menu hour is kept.
    if (!shift_start_options.empty()) {
        menu_scene_hour = shift_start_options[static_cast<size_t>(rng.randi_range(
                                                  0, static_cast<int64_t>(shift_start_options.size()) - 1))]
                              .as_float();
    }
    menu_player_pos = menu_find_safe_position(map_lib->get_room_spawn(menu_map_id, menu_room_id), OFFICER_RADIUS);
    menu_player_facing = "front";
    menu_player_phase = 0.0;
    // Forgotten before the secrets are rolled, so the first room of a new visit can hold rewards
    // again.
    menu_rewarded_rooms = plume::Dictionary();
    setup_menu_room_secrets();
    joystick_vector = plume::Vector2();
    touch_id = -1;
    mouse_joystick = false;
}

plume::Array RuntimeGameplay::menu_room_colliders() {
    return world_geometry::room_colliders(map_lib->get_room(menu_map_id, menu_room_id));
}

// Tests run in order and the first to decide wins: the edge of the field blocks, a door opening
// frees, then colliders block. A wall drawn across a door therefore does not close it, but an
// opening gives no way past the field's edge.
bool RuntimeGameplay::menu_position_blocked(plume::Vector2 pos, double radius) {
    const double r = collision_test_radius(radius);
    if (world_geometry::leaves_field(pos, r, GAME_RECT)) return true;
    const plume::DictionaryView room = map_lib->get_room(menu_map_id, menu_room_id);
    const plume::VariantView doors = room.get("doors");
    if (doors.is_array()) {
        for (const plume::VariantView door : doors.arr()) {
            if (!door.is_dictionary()) continue;
            // Door openings are never blocked.
            if (map_lib->rect_from_array(door.dict().get("rect")).grow(DOOR_OPENING_MARGIN).has_point(pos))
                return false;
        }
    }
    // Entries that are not dictionaries are skipped, so a malformed collider blocks nothing.
    for (const plume::Variant& collider : menu_room_colliders()) {
        if (!collider.is_dictionary()) continue;
        if (collider_blocks_point(collider.dict(), pos, r)) return true;
    }
    return false;
}

// The blocking test is passed in with the caller's radius, so the slide obeys the same doors and
// colliders as every other check here.
plume::Vector2 RuntimeGameplay::menu_resolve_collision(plume::Vector2 old_pos, plume::Vector2 desired, double radius) {
    return world_geometry::slide_move(old_pos, desired,
                                      [&](plume::Vector2 p) { return menu_position_blocked(p, radius); });
}

plume::Vector2 RuntimeGameplay::menu_find_safe_position(plume::Vector2 origin, double radius) {
    // Unlike the shift's search, candidates are not kept inside the play field.
    world_geometry::OpenPositionSearch search;
    search.rings = SAFE_RINGS;
    const auto open = world_geometry::find_open_position(
        origin, search, [&](plume::Vector2 p) { return menu_position_blocked(p, radius); });
    // The default target is returned without being tested, so in a room with no open candidate the
    // result may itself be blocked.
    return open.value_or(DEFAULT_TARGET);
}

// Draws random points and takes the first that is free and more than 100 from the officer, so a
// reward is not collected the moment it appears. After 40 failures it searches around the default
// target, and that result is not checked for distance.
plume::Vector2 RuntimeGameplay::random_menu_safe_point() {
    for (int attempt = 0; attempt < REWARD_POINT_ATTEMPTS; ++attempt) {
        const double x = rng.randf_range(90.0, 1190.0);
        const double y = rng.randf_range(150.0, 640.0);
        const plume::Vector2 p(x, y);
        if (!menu_position_blocked(p, REWARD_RADIUS) && p.distance_to(menu_player_pos) > REWARD_MIN_DISTANCE) return p;
    }
    return menu_find_safe_position(DEFAULT_TARGET, REWARD_RADIUS);
}

// Needs the officer's new position and the current room id; called earlier, it would place things
// for the room just left. Uncollected rewards and any progress on the door are dropped.
void RuntimeGameplay::setup_menu_room_secrets() {
    menu_reward_pickups = plume::Array();
    menu_hidden_door_progress = 0.0;
    const std::string key = menu_map_id + "/" + menu_room_id;
    // Each room rolls its rewards on its first entry of the visit only.
    const bool may_reward = !menu_rewarded_rooms.has(key);
    // Marked before the rolls and whatever they yield, so going out and in again gives no second
    // chance.
    menu_rewarded_rooms.set(key, true);

    auto add_reward = [this](const char* type, int64_t value) {
        const plume::Vector2 pos = random_menu_safe_point();
        const double phase = rng.randf_range(0.0, plume::TAU);
        menu_reward_pickups.push_back(
            plume::Dictionary{{"type", type}, {"value", value}, {"pos", pos}, {"phase", phase}});
    };
    if (may_reward) {
        // Seven rooms in ten hold credits. The second pile is rolled only inside that case, so 0.7
        // * 0.18, about 12.6 percent of rooms, hold two, worth 10 at most.
        if (rng.randf() < 0.7) {
            add_reward("credits", rng.randi_range(1, 6));
            if (rng.randf() < 0.18) add_reward("credits", rng.randi_range(1, 4));
        }
        // Rolled apart from the credits, so both can appear. One room in about 29 holds it, and
        // 2.5 percent of those finds are worth 2 instead of 1.
        if (rng.randf() < 0.035) add_reward("eap", rng.randf() < 0.025 ? 2 : 1);
    }
    // The door moves on every roll, even in a room already rewarded.
    const plume::Vector2 origin =
        HIDDEN_DOOR_ORIGINS[static_cast<size_t>(rng.randi_range(0, HIDDEN_DOOR_ORIGINS.size() - 1))];
    // The drawn origin is a starting point; in a room where it is blocked the door moves to an
    // open spot found from there.
    menu_hidden_door_pos = menu_find_safe_position(origin, HIDDEN_DOOR_RADIUS);
}

void RuntimeGameplay::update_menu_rewards() {
    // Goes from the last to the first, so removing a collected entry does not shift those still to
    // be looked at.
    for (int64_t i = static_cast<int64_t>(menu_reward_pickups.size()) - 1; i >= 0; --i) {
        // The size is read again on each pass, so an index is not used after the list has become
        // shorter.
        if (i >= static_cast<int64_t>(menu_reward_pickups.size()) || !menu_reward_pickups[i].is_dictionary()) continue;
        const plume::Dictionary p = menu_reward_pickups[i].dict();
        // Written so that an officer at no real point (NaN) is within reach of nothing.
        if (!(menu_player_pos.distance_to(p.get("pos").as_vector2()) <= REWARD_COLLECT_DISTANCE)) continue;
        const int64_t value = p.get("value", 0).as_int();
        const plume::Vector2 above = menu_player_pos - plume::Vector2(0, 45);
        // Any type other than "eap", a missing one included, is paid out as credits.
        if (p.get("type", "").as_string() == "eap") {
            add_save_int(save_data, "employee_appreciation_points", value);
            add_save_int(save_data, "menu_eap_found", value);
            add_floater(plume::fmt("EMPLOYEE APPRECIATION +%d", value), above, EAP_COLOR, 1.2);
            // The explanation is shown once per save: the flag is set here and goes out with the
            // save below.
            if (!save_data.get("eap_explained", false).booleanize()) {
                save_data.set("eap_explained", true);
                add_floater("EAP // RARE COMPANY CURRENCY FOR SPECIAL PURCHASES", plume::Vector2(640, 180), EAP_COLOR,
                            2.8, true);
            }
        } else {
            add_save_int(save_data, "credits", value);
            add_save_int(save_data, "menu_credits_found", value);
            add_floater(plume::fmt("LOOSE SHIFT CREDITS +%d", value), above, CREDITS_COLOR, 1.0);
        }
        // Removed before saving and within the same pass, so one pickup pays once.
        menu_reward_pickups.remove_at(static_cast<size_t>(i));
        save_game();
        play_sfx("pickup", -12.0);
    }
}

// Counts the seconds spent within 42 of the door and starts the backrooms when they reach
// menu_hidden_door_required.
void RuntimeGameplay::update_menu_hidden_door(double delta) {
    if (menu_player_pos.distance_to(menu_hidden_door_pos) <= HIDDEN_DOOR_HOLD_DISTANCE) {
        menu_hidden_door_progress += delta;
        // Frame times add up with rounding error; a hold that is due by the clock completes.
        if (menu_hidden_door_progress >= menu_hidden_door_required - 1e-9) {
            // Spent, so a run start that fails to leave the menu cannot fire it every frame.
            menu_hidden_door_progress = 0.0;
            enter_backrooms_from_menu();
        }
    } else {
        // Stepping away keeps most of the hold.
        menu_hidden_door_progress = std::max(0.0, menu_hidden_door_progress - HIDDEN_DOOR_DECAY * delta);
    }
}

// Uses the first door whose widened rectangle holds the officer, and at most one per call.
void RuntimeGameplay::menu_check_doors() {
    if (door_cooldown > 0.0) return;
    const plume::DictionaryView room = map_lib->get_room(menu_map_id, menu_room_id);
    const plume::VariantView doors = room.get("doors");
    if (!doors.is_array()) return;
    for (const plume::VariantView entry : doors.arr()) {
        if (!entry.is_dictionary()) continue;
        const plume::DictionaryView door = entry.dict();
        if (!map_lib->rect_from_array(door.get("rect")).grow(DOOR_TRIGGER_MARGIN).has_point(menu_player_pos)) continue;
        const plume::VariantView to_room = door.get("to_room");
        // Without a string here the room stays the same, yet the officer is still moved and the
        // secrets are set up again.
        if (to_room.is_string()) menu_room_id = to_room.str();
        plume::Vector2 target = DEFAULT_TARGET;
        // target already holds the default, so it has a value even if to_pos does not supply one.
        world_geometry::point_from_value(door.get("to_pos"), target);
        // Follows the room change, since the search tests against the colliders of the current
        // menu room.
        menu_player_pos = menu_find_safe_position(target, OFFICER_RADIUS);
        setup_menu_room_secrets();
        // Keeps a door at the arrival point from sending the officer straight back.
        door_cooldown = MENU_DOOR_COOLDOWN;
        joystick_vector = plume::Vector2();
        // Leaves at once: the remaining entries belong to the room just left.
        return;
    }
}

void RuntimeGameplay::update_main_menu_scene(double delta) {
    plume::Vector2 keys = held_move_keys_vector();
    // Two keys held at once give a vector of length 1.41; scaled to 1, a diagonal is no faster
    // than a straight line.
    if (keys.length() > 1.0f) keys = keys.normalized();
    // The longer of the two inputs is used, and keys win a tie. They are not added together.
    plume::Vector2 move = keys.length() >= joystick_vector.length() ? keys : joystick_vector;
    if (move.length() > 1.0f) move = move.normalized();

    // Speed times frame time makes the step: at 60 frames a second, 190 / 60 is about 3.2 units.
    menu_player_pos = menu_resolve_collision(
        menu_player_pos, menu_player_pos + move * static_cast<float>(OFFICER_SPEED * delta), OFFICER_RADIUS);
    // A push of 0.08 or less still moves the officer but changes neither the walking phase nor the
    // facing, so slight joystick drift does not turn him.
    if (move.length() > 0.08f) {
        menu_player_phase += 10.0 * delta;
        menu_player_facing = direction_from_vector(move);
    }

    // Rewards and the hidden door are checked at the position just reached and before the doors,
    // which may replace the room and everything in it.
    update_menu_rewards();
    update_menu_hidden_door(delta);
    // The hidden door may have started a run in this frame.
    if (screen == "menu") menu_check_doors();
}

}  // namespace marrowby
