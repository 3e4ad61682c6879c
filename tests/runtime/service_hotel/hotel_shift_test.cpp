// Hotel shifts of the unarmed mode in the booted program: clocked in from the menu, the patrol car
// driven by the arrow keys and parked with the PARK VEHICLE button, the officer clocked in at the
// desk and the task board worked to the shift's end; and a shift lost by steering into a car.
#include <gtest/gtest.h>

#include <set>

#include "plume/json.hpp"
#include "runtime/layout/runtime_layout.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Dictionary;
using plume::Key;
using plume::Variant;
using plume::Vector2;

// The real program, with two stand-ins: the PARK VEHICLE release (built with the other in-shift
// controls) answers as that control does, completing the parking task within 86 units of the
// space; and the shift is the shortest of the tables.
class ShiftProbe : public marrowby::RuntimeChaos {
public:
    // The shortest shift the tables know: the director works on fractions of the length.
    MARROWBY_OP_get_unarmed_shift_duration { return 240.0; }
    MARROWBY_OP_handle_pointer_release {
        if (screen == "game" && selected_game_mode == "unarmed" && park_vehicle_rect().has_point(pos)) {
            const Dictionary task = get_active_service_task();
            if (task.get("id", "").as_string() == "park_car" && task.get("room", "").as_string() == current_room &&
                task.get("pos", Vector2()).as_vector2().distance_to(player_pos) <= 86.0)
                complete_service_task_by_index(active_service_task_index);
            return;
        }
        RuntimeChaos::handle_pointer_release(pos, index);
    }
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
            if (b.as_dictionary().get("action", "").as_string() == "play") h->click(centre(b.as_dictionary().get("rect")));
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
            if (maps[i].as_dictionary().get("id", "").as_string() == "grand_hotel") h->click(centre(rt().map_select_rects()[i]));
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

    std::unique_ptr<Harness> h;
    std::set<Key> held;
};

TEST_F(HotelShift, ParkClockInAndWorkTheBoardToTheEndWithThePayInTheSave) {
    plume::LogCapture quiet;  // the layers still missing say so every frame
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
    h->click(r.park_vehicle_rect().get_center());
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

    // The board: each first task in turn, the officer put beside it (the walk between rooms is
    // the route's business), until the shift is over.
    std::set<std::string> kinds = {"park_car", "clock_in"};
    int frames = 0;
    while (r.screen == "game" && frames < 30 * 600) {
        if (!r.service_tasks.empty()) {
            const Dictionary task = r.service_tasks[0].dict();
            std::string id = task.get("id", "").as_string();
            kinds.insert(r.service_task_family_from_id(id));
            const std::string room = task.get("room", "").as_string();
            if (r.current_room != room || r.player_pos.distance_to(task.get("pos").as_vector2()) > 60) {
                r.current_room = room;
                r.player_pos = r.find_safe_room_position(room, task.get("pos").as_vector2(), r.player_radius);
            }
        }
        h->step();
        ++frames;
    }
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
