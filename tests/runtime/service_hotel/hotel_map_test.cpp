// The authored hotel holds every point the shift sends people and tasks to, and the patrol car can
// reach its space past a full lot.
#include <gtest/gtest.h>

#include "game/map_library.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "runtime/runtime.hpp"

namespace {

using plume::Vector2;

struct HotelMap : marrowby::RuntimeChaos {
    // Just notes the outcome, so a run that ends does nothing further in these tests.
    void end_run(bool victory) override { ended = victory ? "won" : "lost"; }
    std::string ended;
};

class HotelMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource directory has to be set before the map is read, and mode, map and
        // difficulty before the cars are placed.
        plume::set_resources_dir(MARROWBY_SOURCE_DIR);
        rt.selected_game_mode = "unarmed";
        rt.selected_map = "grand_hotel";
        rt.selected_difficulty = "mega";
        rt.init_hotel_parked_cars();
    }
    // The directory belongs to the whole process and not to the fixture, so it is reset for the
    // tests that follow.
    void TearDown() override { plume::set_resources_dir(""); }
    // Declared before rt, so it is built earlier and destroyed later and covers the runtime's
    // whole life.
    plume::LogCapture quiet;
    HotelMap rt;
};

struct FixedPoint {
    const char* what;
    const char* room;
    Vector2 at;
};

TEST_F(HotelMapTest, EveryFixedPointOfTheShiftIsWalkable) {
    // The coordinates are written out here and not read from the runtime, so a point that moves
    // there must be moved here too.
    const FixedPoint points[] = {
        {"front desk", "lobby", {330, 300}},
        {"desk worker post", "lobby", {250, 300}},
        {"manager", "lobby", {560, 330}},
        {"lobby roamer", "lobby", {900, 330}},
        {"lounge seat", "lobby", {780, 360}},
        {"lounge seat", "lobby", {820, 410}},
        {"lounge seat", "lobby", {1020, 410}},
        {"lounge seat", "lobby", {1160, 570}},
        {"final lobby round", "lobby", {720, 500}},
        {"hall roamer", "main_hall", {720, 390}},
        {"backroom point", "backroom", {610, 520}},
        {"cook home", "kitchen", {650, 340}},
        {"cook station", "kitchen", {360, 300}},
        {"cook station", "kitchen", {620, 390}},
        {"cook station", "kitchen", {900, 300}},
        {"cook station", "kitchen", {780, 540}},
        {"kitchen round", "kitchen", {660, 540}},
        {"convention round", "convention_center", {1090, 350}},
        {"pool round", "pool_gym", {610, 510}},
        {"bar round", "bar", {600, 350}},
        {"guest entrance", "entrance", {640, 590}},
        {"guest entrance", "entrance", {674, 590}},
        {"men's sink", "bathroom_a", {980, 500}},
        {"men's mirror", "bathroom_a", {1025, 390}},
        {"men's stall", "bathroom_a", {420, 320}},
        {"men's fixture", "bathroom_a", {470, 320}},
        {"women's sink", "bathroom_b", {980, 500}},
        {"women's mirror", "bathroom_b", {1025, 390}},
        {"women's stall", "bathroom_b", {420, 320}},
        {"women's fixture", "bathroom_b", {470, 320}},
    };
    // EXPECT lets the loop go on, so one run reports all the blocked points.
    for (const FixedPoint& p : points)
        EXPECT_FALSE(rt.is_position_blocked_in_room(p.at, 15.0, p.room)) << p.what << " in " << p.room;

    // The parking space itself must fit the car, guests' cars or not.
    EXPECT_FALSE(rt.is_position_blocked_in_room({640, 545}, 27.0, "front_parking"));
}

TEST_F(HotelMapTest, EveryParkingSlotHoldsACarClearOfTheRoom) {
    int cars = 0;
    for (const char* room : {"outer_parking", "front_parking"}) {
        for (const plume::Variant& car : rt.hotel_parked_cars.get(room).as_array()) {
            ++cars;
            const plume::Rect2 box = car.dict().get("rect").as_rect2();
            // Hide the cars for a moment: the slot is checked against the room alone.
            const plume::Dictionary parked = rt.hotel_parked_cars;
            // A new Dictionary is assigned, where clearing the old one would also empty the copy
            // in parked, as the two share their contents.
            rt.hotel_parked_cars = plume::Dictionary();
            // Samples run along the middle of the slot, 19 in from each end. A slot 84 wide is
            // tested at 19, 42 and 65 from its left edge; the extra 0.01 keeps rounding from
            // losing the last one.
            for (float x = box.position.x + 19; x <= box.end().x - 19 + 0.01f; x += 23)
                EXPECT_FALSE(rt.is_position_blocked_in_room({x, box.get_center().y}, 19.5, room))
                    << room << " slot at " << box.get_center().x << "," << box.get_center().y;
            // Put back before the next slot. The check above doesn't leave the function when it
            // fails, so this line still runs.
            rt.hotel_parked_cars = parked;
        }
    }
    // Guards against passing on empty lists, where the loop would check nothing.
    EXPECT_EQ(cars, 9);
}

// Every sample of the way is checked for the car's body, before any sliding.
void expect_clear_drive(marrowby::RuntimeChaos& rt, const char* room, std::initializer_list<Vector2> route) {
    const std::vector<Vector2> way(route);
    // Written as i + 1 < size because size() - 1 would wrap around for an empty route.
    for (size_t i = 0; i + 1 < way.size(); ++i) {
        const float length = way[i].distance_to(way[i + 1]);
        // A leg of 200 is sampled at 0, 3, ... 198. Its end is covered as the start of the next
        // leg; the last point of a route can be missed by less than 3.
        for (float d = 0; d <= length; d += 3.0f) {
            const Vector2 p = way[i] + (way[i + 1] - way[i]).normalized() * d;
            // A failed ASSERT leaves this helper but not the calling test, so a blocked first
            // route doesn't hide the second.
            ASSERT_FALSE(rt.is_position_blocked_in_room(p, 27.0, room)) << room << " at " << p.x << "," << p.y;
        }
    }
}

TEST_F(HotelMapTest, TheCarDrivesPastNineParkedCarsToItsSpace) {
    // The counts come first, since a clear drive through an empty lot would prove nothing.
    ASSERT_EQ(rt.hotel_parked_cars.get("outer_parking").as_array().size(), 5u);
    ASSERT_EQ(rt.hotel_parked_cars.get("front_parking").as_array().size(), 4u);
    // The start is read from the map, so a moved spawn is tested with the route, while the later
    // points are fixed here.
    const Vector2 start = rt.map_lib->get_room_spawn("grand_hotel", "outer_parking");
    expect_clear_drive(rt, "outer_parking", {start, {560, 380}, {760, 380}, {1000, 455}, {1180, 455}});
    const Vector2 arrival = rt.map_lib->get_room_spawn("grand_hotel", "front_parking");
    // Ends at the same parking space, and with the same size of 27, that the walkable-points test
    // checks on its own.
    expect_clear_drive(rt, "front_parking", {arrival, {540, 425}, {640, 545}});
}

}  // namespace
