// The renovation site as the game reads it: its rooms and their inside/outside flag, doors that
// lead both ways to free arrival points, a building sealed from outside but open on foot once in,
// every exterior window with its inside twin, and the points the shift works at.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/map_library.hpp"
#include "plume/resources.hpp"
#include "runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

const std::string MAP = "the_accordium";
// Together with the next set this must cover the map exactly: 10 rooms outside and 12 inside make
// the 22 expected below. A room added to the map belongs in one of the two, and the counts of 22
// change with it.
const std::set<std::string> OUTDOOR = {
    "accordium_gas_station", "accordium_road", "accordium_approach", "accordium_turn", "accordium_entry_drive",
    "accordium_front",       "accordium_west", "accordium_east",     "accordium_rear", "accordium_courtyard"};
const std::set<std::string> BUILDING = {"accordium_lobby",          "accordium_main_hall", "accordium_center_hall",
                                        "accordium_secondary_hall", "accordium_west_hall", "accordium_east_hall",
                                        "accordium_common",         "accordium_dining",    "accordium_nurse_hub_a",
                                        "accordium_nurse_hub_b",    "accordium_bathroom",  "accordium_utility"};

// A missing coordinate reads as 0, so an absent position is tested as the point (0, 0) instead of
// stopping the test.
Vector2 point(const Variant& v) {
    const Array a = v.as_array();
    return {float(a.get(0, 0.0).as_float()), float(a.get(1, 0.0).as_float())};
}

class AccordiumMap : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path res = fs::path(MARROWBY_BUILD_DIR) / "res";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so without built assets
        // there is this one message and not a long list of blocked points.
        ASSERT_TRUE(fs::exists(res / "assets/maps/the_accordium/map.json")) << "run the marrowby_assets target";
        // The resource directory is shared by the whole process, so it is set before the map is
        // loaded and put back in TearDown for the tests that follow.
        plume::set_resources_dir(res.string());
        rt = std::make_shared<marrowby::Runtime>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt->selected_map = MAP;
        rooms = rt->map_lib->get_map(MAP).get("rooms").duplicate().as_dictionary();
    }
    void TearDown() override { plume::set_resources_dir(""); }
    bool free_at(const std::string& room, Vector2 p, double radius) {
        return !rt->is_position_blocked_in_room(p, radius, room);
    }
    // An unknown id gives an empty record, and so no doors or windows, which lets a wrong id
    // surface as a failed expectation.
    Dictionary room(const std::string& id) { return rooms.get(id, Dictionary()).as_dictionary(); }
    Array doors(const std::string& id) { return room(id).get("doors", Array()).as_array(); }
    // Rooms reached from `start` on foot: doors that are not locked (keycard doors from outside only
    // with the keycard) and, when asked, crawls through the unlocked-able windows.
    std::set<std::string> reach(const std::string& start, bool keycard, bool windows) {
        // The start counts as reached, so a result of 22 means the whole site.
        std::set<std::string> seen{start};
        std::deque<std::string> queue{start};
        while (!queue.empty()) {
            const std::string at = queue.front();
            queue.pop_front();
            const bool outside = OUTDOOR.count(at) > 0;
            for (const Variant& dv : doors(at)) {
                const Dictionary d = dv.as_dictionary();
                const std::string access = d.get("access", "").as_string();
                // A locked door stops the walk from either side. A keycard door stops it only when
                // leaving an outdoor room without the card; from inside it opens freely.
                if (access == "locked" || (access == "keycard" && outside && !keycard)) continue;
                const std::string to = d.get("to_room", "").as_string();
                // A room is queued only on its first sighting. Doors lead both ways, so without
                // this the walk would circle for ever.
                if (seen.insert(to).second) queue.push_back(to);
            }
            if (!windows) continue;
            // Windows are followed in both directions and without looking at any lock, so this
            // finds what could be reached with every window open.
            for (const Variant& wv : room(at).get("windows", Array()).as_array()) {
                const std::string to = wv.as_dictionary().get("to_room", "").as_string();
                if (seen.insert(to).second) queue.push_back(to);
            }
        }
        return seen;
    }

    std::shared_ptr<marrowby::Runtime> rt;
    Dictionary rooms;
};

TEST_F(AccordiumMap, RoomsAreTheSitesOutsideAndInside) {
    EXPECT_EQ(rt->map_lib->get_start_room(MAP), "accordium_gas_station");
    EXPECT_EQ(rooms.size(), 22u);
    // The fallback is a null value, which equals neither true nor false, so a room without the
    // flag fails instead of passing as outdoors.
    for (const auto& id : OUTDOOR) EXPECT_EQ(room(id).get("interior", Variant()), Variant(false)) << id;
    for (const auto& id : BUILDING) EXPECT_EQ(room(id).get("interior", Variant()), Variant(true)) << id;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string id = rooms.key_at(i).as_string();
        EXPECT_TRUE(OUTDOOR.count(id) || BUILDING.count(id)) << id;
        EXPECT_FALSE(room(id).get("name", "").as_string().empty()) << id;
        // The radius of 20 asks for room around the spawn, not just a free point.
        EXPECT_TRUE(free_at(id, rt->map_lib->get_room_spawn(MAP, id), 20)) << id << " spawn";
    }
    // The site's block is read whatever map is selected.
    rt->selected_map = "grand_hotel";
    EXPECT_EQ(rt->accordium_parking_rect(), Rect2(540, 500, 200, 135));
    // The fallback is an empty rectangle, so a missing entry cannot pass for the real one.
    EXPECT_EQ(rt->accordium_meta_rect("turn_island_rect", Rect2()), Rect2(625, 170, 132, 305));
}

TEST_F(AccordiumMap, DoorsLeadBothWaysAndTheBuildingIsSealedFromOutside) {
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string from = rooms.key_at(i).as_string();
        // A room without doors would otherwise skip all the checks below and pass.
        ASSERT_FALSE(doors(from).empty()) << from;
        for (const Variant& dv : doors(from)) {
            const Dictionary d = dv.as_dictionary();
            const std::string to = d.get("to_room", "").as_string();
            SCOPED_TRACE(from + " -> " + to);
            ASSERT_TRUE(rooms.has(to));
            // Only the way in is restricted. Doors from the building to the outside may be open,
            // which is what lets a player who climbed in walk out.
            if (OUTDOOR.count(from) && BUILDING.count(to)) {
                const std::string access = d.get("access", "").as_string();
                EXPECT_TRUE(access == "keycard" || access == "locked") << "an open way into the building";
            }
            const Vector2 arrive = point(d.get("to_pos", Array()));
            EXPECT_TRUE(free_at(to, arrive, 20)) << arrive.x << "," << arrive.y;
            bool back = false, in_door = false;
            for (const Variant& bv : doors(to)) {
                const Rect2 r =
                    marrowby::MarrowbyMapLibrary::rect_from_value(bv.as_dictionary().get("rect", Variant()));
                // The arrival is held against every door of the target room, not just the one
                // leading back, with the same margin of 8 as the trigger area below. Inside that
                // margin the player would already stand in a door on arrival.
                in_door = in_door || r.grow(8).has_point(arrive);
                // The way back must be close: the arrival has to lie within the return door's
                // rectangle grown by 100.
                back = back ||
                       (bv.as_dictionary().get("to_room", "").as_string() == from && r.grow(100).has_point(arrive));
            }
            EXPECT_FALSE(in_door) << "arrives standing in a door";
            EXPECT_TRUE(back) << "no door back beside the arrival";
            // Some free point of the trigger area can be stood on.
            const Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(d.get("rect", Variant())).grow(8);
            bool reachable = false;
            // Tries a grid of 9 by 9 points, edges included, over the grown door and stops at the
            // first free one. One is enough, as a door's rectangle may lie partly in a wall.
            for (int a = 0; a <= 8 && !reachable; ++a)
                for (int b = 0; b <= 8 && !reachable; ++b)
                    reachable =
                        free_at(from, {r.position.x + r.size.x * a / 8.0f, r.position.y + r.size.y * b / 8.0f}, 20);
            EXPECT_TRUE(reachable) << "door trigger has no free point";
        }
    }
    // Once inside every room is reached on foot, with the keycard or through the windows without it.
    EXPECT_EQ(reach("accordium_lobby", true, false).size(), 22u);
    EXPECT_EQ(reach("accordium_lobby", false, true).size(), 22u);
    // Without a keycard the building is entered only through a window.
    for (const auto& id : reach("accordium_gas_station", false, false)) EXPECT_TRUE(OUTDOOR.count(id)) << id;
}

TEST_F(AccordiumMap, EveryExteriorWindowHasItsInsideTwin) {
    int exterior = 0;
    // Shared by all rooms, but filled by exterior windows only, so the inside twin with the same
    // id does not count as a repeat.
    std::set<std::string> ids;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string at = rooms.key_at(i).as_string();
        for (const Variant& wv : room(at).get("windows", Array()).as_array()) {
            const Dictionary w = wv.as_dictionary();
            const std::string id = w.get("id", "").as_string();
            SCOPED_TRACE(at + " " + id);
            // Both ends are checked before the exterior test, so the inside twins have their own
            // positions checked as well.
            EXPECT_TRUE(free_at(at, point(w.get("pos", Array())), 20));
            EXPECT_TRUE(free_at(w.get("to_room", "").as_string(), point(w.get("to_pos", Array())), 20));
            // Windows without the flag go no further; the twin of an exterior window is checked
            // from its outdoor side.
            if (!w.get("exterior", false).booleanize()) continue;
            ++exterior;
            EXPECT_TRUE(ids.insert(id).second) << "window id used twice";
            EXPECT_TRUE(OUTDOOR.count(at));
            const std::string inside = w.get("to_room", "").as_string();
            EXPECT_TRUE(BUILDING.count(inside)) << inside;
            int twins = 0;
            for (const Variant& tv : room(inside).get("windows", Array()).as_array()) {
                const Dictionary t = tv.as_dictionary();
                if (t.get("id", "").as_string() != id) continue;
                ++twins;
                // Looks for the key itself, so a twin marked with a false value would fail too.
                EXPECT_FALSE(t.has("exterior"));
                EXPECT_EQ(t.get("to_room", "").as_string(), at);
            }
            // With no twin there would be no way back through the window, and with two the id
            // would no longer point to a single one.
            EXPECT_EQ(twins, 1);
        }
    }
    // A lower bound, so that a map whose windows were lost cannot pass through an empty loop.
    EXPECT_GE(exterior, 19);
}

TEST_F(AccordiumMap, TheShiftsFixedPointsAreFree) {
    // The radius is the clearance of whoever stands there, so a place can be listed twice: (935,
    // 345) in the first nurse hub is tested with 18 for a task and with 30 for the manager's tour.
    struct Spot {
        const char* room;
        float x, y, radius;
    };
    const Spot spots[] = {
        // the drive: start, the car in its space, the officer stepping out, the lockbox
        {"accordium_gas_station", 220, 430, 29},
        {"accordium_front", 640, 566, 29},
        {"accordium_front", 732, 566, 20},
        {"accordium_front", 320, 383, 20},
        // building tasks and shift-life tasks
        {"accordium_nurse_hub_a", 1080, 345, 18},
        {"accordium_nurse_hub_a", 935, 345, 18},
        {"accordium_bathroom", 400, 495, 18},
        {"accordium_common", 520, 455, 18},
        {"accordium_dining", 610, 430, 18},
        {"accordium_common", 930, 475, 18},
        {"accordium_front", 1000, 505, 18},
        {"accordium_lobby", 505, 435, 18},
        {"accordium_common", 410, 430, 18},
        {"accordium_common", 760, 435, 18},
        {"accordium_bathroom", 1010, 505, 18},
        {"accordium_rear", 500, 285, 18},
        {"accordium_utility", 520, 505, 18},
        // the eight tour stops, entry and target, for the manager
        {"accordium_lobby", 640, 575, 30},
        {"accordium_lobby", 640, 430, 30},
        {"accordium_main_hall", 640, 560, 30},
        {"accordium_main_hall", 640, 350, 30},
        {"accordium_nurse_hub_a", 640, 555, 30},
        {"accordium_nurse_hub_a", 935, 345, 30},
        {"accordium_common", 330, 555, 30},
        {"accordium_common", 700, 430, 30},
        {"accordium_center_hall", 640, 555, 30},
        {"accordium_center_hall", 640, 350, 30},
        {"accordium_nurse_hub_b", 640, 555, 30},
        {"accordium_nurse_hub_b", 790, 355, 30},
        {"accordium_secondary_hall", 640, 545, 30},
        {"accordium_secondary_hall", 640, 360, 30},
        {"accordium_lobby", 760, 370, 30},
        {"accordium_lobby", 640, 560, 30},
    };
    for (const Spot& s : spots)
        EXPECT_TRUE(free_at(s.room, {s.x, s.y}, s.radius)) << s.room << " (" << s.x << ", " << s.y << ")";

    // The turn: its island blocks inside the crash rectangle, and the speeding car's lane is open.
    EXPECT_FALSE(free_at("accordium_turn", {691, 322}, 1));
    // Steps of 30 with a radius of 29 make neighbouring circles overlap, so the three rows cover
    // the lane without gaps from 100 to 1210.
    for (float x = 100; x <= 1210; x += 30)
        for (float y : {520.0f, 555.0f, 590.0f}) EXPECT_TRUE(free_at("accordium_turn", {x, y}, 29)) << x << "," << y;
    // Whatever the car touches first on the island lies inside its crash rectangle grown by 20.
    const Rect2 crash = Rect2(625, 170, 132, 305).grow(20);
    for (float x = 590; x <= 785; x += 3)
        for (float y = 152; y <= 520; y += 3)
            if (!free_at("accordium_turn", {x, y}, 29)) {
                EXPECT_TRUE(crash.has_point({x, y})) << x << "," << y;
            }

    // Four toilets numbered 0 to 3 and a sink, each where the officer can stand within reach.
    std::set<int64_t> toilets;
    // Counts every fixture that is not a toilet, so a new kind of fixture would break the expected
    // 1.
    int sinks = 0;
    for (const Variant& fv : room("accordium_bathroom").get("fixtures", Array()).as_array()) {
        const Dictionary f = fv.as_dictionary();
        // A toilet without an index is entered as -1, which the comparison with 0 to 3 rejects.
        if (f.get("kind", "").as_string() == "toilet") toilets.insert(f.get("index", -1).as_int());
        else ++sinks;
        EXPECT_TRUE(free_at("accordium_bathroom", point(f.get("pos", Array())), 20));
    }
    EXPECT_EQ(toilets, (std::set<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(sinks, 1);
}

}  // namespace
