// Hotel shifts of the unarmed mode in the booted program: clocked in from the menu, the patrol car
// driven by the arrow keys and parked with the PARK VEHICLE button, the officer clocked in at the
// desk and walked through the rooms to each task of the board to the shift's end; and a shift lost
// by steering into a car.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/map_library.hpp"
#include "plume/json.hpp"
#include "runtime/layout/runtime_layout.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Dictionary;
using plume::Key;
using plume::Variant;
using plume::Vector2;

// The real program on the shortest shift the tables know: the director works on fractions of the
// length.
class ShiftProbe : public marrowby::RuntimeChaos {
public:
    MARROWBY_OP_get_unarmed_shift_duration { return 240.0; }
};

Vector2 centre(const Variant& rect) { return rect.as_rect2().get_center(); }

class HotelShift : public ::testing::Test {
protected:
    HotelShift() {
        HarnessOptions options;
        options.resources_dir = MARROWBY_SOURCE_DIR;
        options.frame_delta = 1.0 / 30.0;
        options.make_runtime = [] { return std::make_shared<ShiftProbe>(); };
        h = std::make_unique<Harness>(options);
    }
    ShiftProbe& rt() { return h->runtime_as<ShiftProbe>(); }

    // Menu, play, single player, the unarmed mode, the hotel, the first difficulty, start.
    void clock_in_to_the_hotel() {
        ASSERT_TRUE(h->boot());
        for (const Variant& b : rt().menu_button_rects())
            if (b.as_dictionary().get("action", "").as_string() == "play")
                h->click(centre(b.as_dictionary().get("rect")));
        h->step();
        h->click(centre(rt().player_mode_rects()[0]));
        h->step();
        ASSERT_EQ(rt().screen, "mode_select");
        for (size_t i = 0; i < rt().game_mode_defs.size(); ++i)
            if (rt().game_mode_defs[i].as_dictionary().get("id", "").as_string() == "unarmed")
                h->click(centre(rt().mode_rects()[i]));
        h->step();
        ASSERT_EQ(rt().screen, "map_select");
        const plume::Array maps = rt().get_visible_map_select_defs();
        for (size_t i = 0; i < maps.size(); ++i)
            if (maps[i].as_dictionary().get("id", "").as_string() == "grand_hotel")
                h->click(centre(rt().map_select_rects()[i]));
        h->step();
        ASSERT_EQ(rt().screen, "difficulty_select");
        ASSERT_EQ(rt().selected_map, "grand_hotel");
        h->click(centre(rt().difficulty_rects()[0]));
        h->step();
        ASSERT_EQ(rt().selected_difficulty, "weenie");
        h->click(centre(Variant(rt().start_shift_rect())));
        h->step();
        ASSERT_EQ(rt().screen, "game");
        ASSERT_EQ(rt().current_room, "outer_parking");
    }

    void hold(const std::set<Key>& want) {
        for (Key k : held)
            if (!want.contains(k)) h->release_key(k);
        for (Key k : want)
            if (!held.contains(k)) h->press_key(k);
        held = want;
    }

    // Steers by the arrow keys, eight ways, until near the point or out of the room.
    bool steer_to(Vector2 goal, float near = 6.0f, double seconds = 30.0) {
        const std::string room = rt().current_room;
        for (int f = 0; f < int(seconds / h->frame_delta()); ++f) {
            const Vector2 d = goal - rt().player_pos;
            if (d.length() <= near || rt().current_room != room || rt().screen != "game") break;
            std::set<Key> keys;
            const float dead = near * 0.5f;
            if (d.x > dead) keys.insert(Key::Right);
            if (d.x < -dead) keys.insert(Key::Left);
            if (d.y > dead) keys.insert(Key::Down);
            if (d.y < -dead) keys.insert(Key::Up);
            hold(keys);
            h->step();
        }
        hold({});
        h->step();
        return (goal - rt().player_pos).length() <= near + 6.0f || rt().current_room != room;
    }

    // The arrow keys toward a point, eight ways, with a dead zone.
    void press_toward(Vector2 d, float dead = 3.0f) {
        std::set<Key> keys;
        if (d.x > dead) keys.insert(Key::Right);
        if (d.x < -dead) keys.insert(Key::Left);
        if (d.y > dead) keys.insert(Key::Down);
        if (d.y < -dead) keys.insert(Key::Up);
        hold(keys);
    }

    // One frame's keys on the way to a point of another room, or of this one: through the first
    // door of the route, along the room's waypoints, stepping aside from corners the grid misses.
    // False when the route search knows no way.
    bool walk_toward(const std::string& room, Vector2 pos, float near) {
        auto& r = rt();
        Vector2 target = pos;
        if (r.current_room != room) {
            const Dictionary door = r.first_door_toward_room(r.current_room, room);
            if (door.empty()) {
                hold({});
                return false;
            }
            target = marrowby::HeldMapLibrary::rect_from_value(door.get("rect")).get_center();
        } else if (r.player_pos.distance_to(pos) <= near) {
            hold({});
            return true;
        }
        // Held in place, or rocking on the spot against an edge, for half a second.
        if (++stuck_frames >= 15) {
            if (r.player_pos.distance_to(last_pos) < 12.0f && sidestep_frames == 0) {
                sidestep_frames = 15;
                sidestep = Vector2(sidestep.y, -sidestep.x);
            }
            last_pos = r.player_pos;
            stuck_frames = 0;
        }
        if (sidestep_frames > 0) {
            --sidestep_frames;
            press_toward(sidestep * 100.0f);
            return true;
        }
        // A player holds a heading for a moment rather than turning with every waypoint: the
        // waypoint from two neighbouring points can differ, and turning each frame rocks on the spot.
        if (--heading_frames <= 0 || heading_target != target) {
            waypoint = r.navigation_waypoint(r.player_pos, target, r.player_radius, r.current_room);
            heading_target = target;
            heading_frames = 8;
        }
        Vector2 next = waypoint;
        // The grid ends short of a door's opening at the screen edge: from there, straight on.
        if (!std::isfinite(next.x) || !std::isfinite(next.y) || next.distance_to(r.player_pos) < 4.0f) next = target;
        press_toward(next - r.player_pos);
        return true;
    }

    std::unique_ptr<Harness> h;
    std::set<Key> held;
    Vector2 last_pos;
    int stuck_frames = 0;
    int sidestep_frames = 0;
    Vector2 sidestep{0, -1};
    Vector2 waypoint, heading_target;
    int heading_frames = 0;
};

TEST_F(HotelShift, ParkClockInAndWorkTheBoardToTheEndWithThePayInTheSave) {
    plume::LogCapture quiet;  // the online step, still to come, says so every frame
    clock_in_to_the_hotel();
    auto& r = rt();
    ASSERT_EQ(r.get_active_service_task().get("id", "").as_string(), "park_car");
    const int64_t credits_before = r.save_data.get("credits", 0).as_int();

    // The drive: around the lot's cars, through the front drive, into the marked space.
    for (Vector2 p : {Vector2(560, 380), Vector2(760, 380), Vector2(1000, 455), Vector2(1230, 455)})
        ASSERT_TRUE(steer_to(p)) << "stuck short of " << p.x << "," << p.y;
    ASSERT_EQ(r.current_room, "front_parking");
    for (Vector2 p : {Vector2(540, 425), Vector2(640, 530)}) ASSERT_TRUE(steer_to(p));
    ASSERT_EQ(r.screen, "game") << r.run_failure_reason;
    EXPECT_EQ(r.service_task_status_text, "ALIGNED WITH EMPLOYEE SPACE // TAP PARK VEHICLE");
    Vector2 park;
    for (const Variant& c : r.screen_controls("game"))
        if (c.as_dictionary().get("name", "").as_string() == "PARK VEHICLE")
            park = centre(c.as_dictionary().get("rect"));
    ASSERT_NE(park, Vector2()) << "no PARK VEHICLE control in the shift";
    h->click(park);
    h->step();
    ASSERT_TRUE(r.hotel_player_parked_car_visible);
    ASSERT_EQ(r.get_active_service_task().get("id", "").as_string(), "clock_in");

    // On foot: into the entrance, the lobby, and to the desk.
    ASSERT_TRUE(steer_to({640, 260}));
    ASSERT_TRUE(steer_to({640, 150}));
    ASSERT_EQ(r.current_room, "entrance");
    ASSERT_TRUE(steer_to({640, 150}));
    ASSERT_EQ(r.current_room, "lobby");
    ASSERT_TRUE(steer_to({640, 420}));  // up past the fountain
    ASSERT_TRUE(steer_to({330, 340}));
    h->step_seconds(2.2);
    ASSERT_TRUE(r.hotel_clocked_in);

    // The board: each first task in turn, walked to through the rooms the way the door arrows
    // point, until the shift is over.
    std::set<std::string> kinds = {"park_car", "clock_in"};
    std::set<std::string> rooms_walked = {r.current_room};
    int frames = 0, lost_frames = 0;
    while (r.screen == "game" && frames < 30 * 600) {
        if (!r.service_tasks.empty()) {
            const Dictionary task = r.service_tasks[0].dict();
            kinds.insert(r.service_task_family_from_id(task.get("id", "").as_string()));
            if (!walk_toward(task.get("room", "").as_string(), task.get("pos").as_vector2(), 40.0f)) ++lost_frames;
        } else {
            hold({});
        }
        // One frame in a second drawn: the task markers and arrows run along with the walk.
        if (frames % 30 == 0) h->step();
        else h->step_undrawn(1);
        rooms_walked.insert(r.current_room);
        ++frames;
    }
    hold({});
    EXPECT_EQ(lost_frames, 0) << "frames with no route to the first task";
    EXPECT_GE(rooms_walked.size(), 4u);
    ASSERT_EQ(r.screen, "summary") << "after " << frames << " frames, tasks live: " << r.service_tasks.size();
    EXPECT_TRUE(r.last_summary.get("victory", false).booleanize());
    EXPECT_GE(kinds.size(), 5u);
    for (const char* k : {"park_car", "clock_in", "worker_call", "convention_round", "final_lobby_round"})
        EXPECT_TRUE(kinds.contains(k)) << k;
    EXPECT_GE(r.elapsed, r.shift_length);

    const int64_t earned = r.save_data.get("credits", 0).as_int() - credits_before;
    EXPECT_GE(earned, 35 + 40 + 45 + 50 + 50 + 50 + 60 + 60);
    r.wait_for_save_writer();
    const Variant saved = plume::json_parse_value(h->read_user_file("marrowby_save.json").value_or("{}"));
    EXPECT_EQ(saved.as_dictionary().get("credits", -1).as_int(), r.save_data.get("credits", 0).as_int());
}

TEST_F(HotelShift, SteeringIntoAParkedCarEndsTheShift) {
    plume::LogCapture quiet;
    clock_in_to_the_hotel();
    auto& r = rt();
    const plume::Array cars = r.hotel_parked_cars.get("outer_parking").as_array();
    const plume::Array front = r.hotel_parked_cars.get("front_parking").as_array();
    ASSERT_EQ(cars.size() + front.size(), 1u) << "weenie parks one guest car";
    if (cars.empty()) {
        // The car is in the front drive: go there first, clear of it.
        for (Vector2 p : {Vector2(560, 380), Vector2(760, 380), Vector2(1000, 455), Vector2(1230, 455)})
            ASSERT_TRUE(steer_to(p));
    }
    const Vector2 car = (cars.empty() ? front : cars)[0].dict().get("pos").as_vector2();
    steer_to(car, 2.0f, 20.0);
    EXPECT_EQ(r.screen, "summary");
    EXPECT_FALSE(r.last_summary.get("victory", true).booleanize());
    const std::string why = r.run_failure_reason;
    EXPECT_TRUE(why.find("PARKED CAR") != std::string::npos || why.find("HOTEL PROPERTY") != std::string::npos ||
                why.find("COMPANY CAR") != std::string::npos || why.find("VEHICLE CONTACT") != std::string::npos)
        << why;
}

}  // namespace
