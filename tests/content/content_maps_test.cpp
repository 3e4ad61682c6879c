// The authored maps as the game reads them: every map through the map library and the room
// collision, against the rules the modes rely on (start rooms, doors both ways, free arrival and
// spawn points, the room ids and fixed points other modes name, and the forged layer images).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_library.hpp"
#include "modules/runtime.hpp"
#include "plume/image.hpp"
#include "plume/resources.hpp"

namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Used for officers and for enemy spawn points alike. A point passes when a body of this radius
// standing there meets nothing solid.
const double OFFICER_RADIUS = 20.0;

// The start must be exactly the library's answer for the map, while rooms is a minimum: a map may
// hold more rooms than are listed.
struct MapExpectation {
    std::string id, start;
    std::vector<std::string> rooms;  // ids the modes name
};

const std::vector<MapExpectation>& map_expectations() {
    // The table is built on the first call and lives to the end of the program, so the returned
    // reference stays good for each test.
    static const std::vector<MapExpectation> s = {
        {"corvane_plaza", "parking_lot", {"parking_lot", "security_office"}},
        {"southside_quickmart", "street", {"street", "market"}},
        {"story_city_01", "arrival_street",
         {"arrival_street", "retail_strip", "service_alley", "parking_court", "metro_mart", "back_office"}},
        {"vavezira_corvane", "parking_lot",
         {"parking_lot", "security_office", "dining_room", "kitchen", "arcade", "backstage"}},
        {"grand_hotel", "outer_parking",
         {"outer_parking", "front_parking", "entrance", "lobby", "main_hall", "convention_center", "bar", "kitchen",
          "pool_gym", "bathroom_a", "bathroom_b", "backroom", "east_hall"}},
    };
    return s;
}

// A missing coordinate reads as 0. A door without to_pos is therefore tested at (0, 0) and
// reported there, and the test does not break on the short array.
Vector2 point(const Variant& v) {
    Array a = v.as_array();
    return {float(a.get(0, 0.0).as_float()), float(a.get(1, 0.0).as_float())};
}

// For failure messages only: the fraction is dropped, so 640.7 prints as 640.
std::string fmt(Vector2 p) { return "(" + std::to_string(int(p.x)) + ", " + std::to_string(int(p.y)) + ")"; }

// Resources of this build, forged by the marrowby_assets target before any test is built.
class ContentFixture : public ::testing::Test {
protected:
    static fs::path res() { return fs::path(MARROWBY_BUILD_DIR) / "res"; }
    void SetUp() override {
        // One map file stands for the whole forged set. A fatal failure in SetUp keeps the test
        // body from running, so a missing build step gives this hint and not a row of odd map
        // errors.
        ASSERT_TRUE(fs::exists(res() / "assets/maps/corvane_plaza/map.json")) << "run the marrowby_assets target";
        plume::set_resources_dir(res().string());
    }
    // The folder is set through a free function and not kept in the fixture, so without this reset
    // it would carry over into whatever test runs next.
    void TearDown() override { plume::set_resources_dir(""); }

    // Builds a runtime that is never booted and has only a map library and a chosen map. The
    // collision query takes a room id but no map, so selected_map has to be right before the first
    // question, and each map gets a runtime of its own.
    std::shared_ptr<marrowby::Runtime> runtime_on(const std::string& map) {
        auto rt = std::make_shared<marrowby::Runtime>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt->selected_map = map;
        return rt;
    }
    // An unknown map or one without rooms comes back as an empty dictionary. Loops over it would
    // pass without checking anything, so a caller that must not miss this has to test for empty
    // first.
    static Dictionary rooms_of(marrowby::MarrowbyMapLibrary& lib, const std::string& map) {
        return lib.get_map(map).get("rooms", Dictionary()).as_dictionary();
    }
    // Tells whether a point stands in a door of the room. Each rectangle is grown by 8, the same
    // margin the reachability check below gives a trigger, so both tests mean the same area.
    static bool in_trigger(const Dictionary& room, Vector2 p) {
        for (const Variant& d : room.get("doors", Array()).as_array()) {
            plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(d.as_dictionary().get("rect", Variant()));
            if (r.grow(8).has_point(p)) return true;
        }
        return false;
    }
};

using content_maps = ContentFixture;

TEST_F(content_maps, EveryMapHasItsStartRoomAndNamedRooms) {
    marrowby::MarrowbyMapLibrary lib;
    for (const MapExpectation& m : map_expectations()) {
        SCOPED_TRACE(m.id);
        Dictionary rooms = rooms_of(lib, m.id);
        // Fatal on purpose: with no rooms the loop below would have nothing to check and the map
        // would seem fine.
        ASSERT_FALSE(rooms.empty());
        EXPECT_EQ(lib.get_start_room(m.id), m.start);
        for (const std::string& r : m.rooms) EXPECT_TRUE(rooms.has(r)) << "missing room " << r;
        // This goes through all the rooms in the map's data, not just the ones the table names, so
        // a newly added room must meet the same rules.
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            Dictionary room = rooms.value_at(ri).as_dictionary();
            EXPECT_EQ(room.get("collision_mode", "").as_string(), "shapes_v2") << id;
            // The default is an empty Variant and not false, so a room that leaves the flag out
            // fails here and is not taken for an outdoor one.
            EXPECT_TRUE(room.get("interior", Variant()).is_bool()) << id << " has no interior flag";
            EXPECT_FALSE(room.get("name", "").as_string().empty()) << id;
            EXPECT_FALSE(room.get("colliders", Array()).as_array().empty()) << id;
            EXPECT_FALSE(room.get("enemy_spawns", Array()).as_array().empty()) << id;
            EXPECT_FALSE(room.get("lights", Array()).as_array().empty()) << id;
        }
    }
}

TEST_F(content_maps, DoorsLeadBothWaysToFreeArrivalPoints) {
    for (const MapExpectation& m : map_expectations()) {
        auto rt = runtime_on(m.id);
        Dictionary rooms = rooms_of(*rt->map_lib, m.id);
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string from = rooms.key_at(ri).as_string();
            Array doors = rooms.value_at(ri).as_dictionary().get("doors", Array()).as_array();
            EXPECT_FALSE(doors.empty()) << m.id << "/" << from << " has no door";
            for (const Variant& dv : doors) {
                Dictionary door = dv.as_dictionary();
                const std::string to = door.get("to_room", "").as_string();
                SCOPED_TRACE(m.id + "/" + from + " -> " + to);
                // Fatal because the destination is read right after this. An unknown room would
                // give empty data, and the checks on it would say nothing useful.
                ASSERT_TRUE(rooms.has(to));
                Dictionary dest = rooms.get(to).as_dictionary();
                Vector2 arrive = point(door.get("to_pos", Array()));
                // The arrival point is tested against the solids of the room the door leads to,
                // not of the room it starts from.
                EXPECT_FALSE(rt->is_position_blocked_in_room(arrive, OFFICER_RADIUS, to)) << "arrival " << fmt(arrive);
                // Arriving inside a door of the destination would bounce the officer straight on.
                EXPECT_FALSE(in_trigger(dest, arrive)) << "arrival " << fmt(arrive) << " stands in a door";
                // One door leading to the room we came from is enough. Where it stands is not
                // compared with the door just used.
                bool back = false;
                for (const Variant& bv : dest.get("doors", Array()).as_array())
                    back = back || bv.as_dictionary().get("to_room", "").as_string() == from;
                EXPECT_TRUE(back) << "no door back";
                // The officer can step into the trigger area from the room.
                plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(door.get("rect", Variant())).grow(8);
                bool reachable = false;
                // Tries a grid of 9 by 9 points from edge to edge and stops at the first good one.
                // In a trigger 80 wide the columns lie 10 apart. One free point is enough, since
                // part of a door's rectangle may lie inside the wall.
                for (int i = 0; i <= 8 && !reachable; ++i)
                    for (int j = 0; j <= 8 && !reachable; ++j) {
                        Vector2 p{r.position.x + r.size.x * i / 8.0f, r.position.y + r.size.y * j / 8.0f};
                        // Points with i or j at 8 lie on the far edge, so has_point decides
                        // whether they still count as inside. The solids are those of the room the
                        // officer leaves.
                        reachable = r.has_point(p) && !rt->is_position_blocked_in_room(p, OFFICER_RADIUS, from);
                    }
                EXPECT_TRUE(reachable) << "door trigger has no free point";
            }
        }
    }
}

TEST_F(content_maps, EveryRoomReachesTheStartRoom) {
    marrowby::MarrowbyMapLibrary lib;
    for (const MapExpectation& m : map_expectations()) {
        Dictionary rooms = rooms_of(lib, m.id);
        // Walk the doors backwards from the start room.
        std::map<std::string, std::set<std::string>> into;
        // Turns the doors round: a door from A to B puts A into into[B]. One walk from the start
        // room then answers for all rooms, where following the doors forwards would take a walk
        // from each.
        for (size_t ri = 0; ri < rooms.size(); ++ri)
            for (const Variant& d : rooms.value_at(ri).as_dictionary().get("doors", Array()).as_array())
                into[d.as_dictionary().get("to_room", "").as_string()].insert(rooms.key_at(ri).as_string());
        // A room is marked when it is queued, not when it is taken out, so rooms that lead to each
        // other are queued once and the walk ends.
        std::set<std::string> seen{m.start};
        std::deque<std::string> queue{m.start};
        while (!queue.empty()) {
            std::string r = queue.front();
            queue.pop_front();
            // With doors a -> b and b -> start, the walk takes start, then b, then a. A room that
            // no door leads to gets an empty set here and adds nothing.
            for (const std::string& f : into[r])
                if (seen.insert(f).second) queue.push_back(f);
        }
        // The comparison runs over the map's own rooms, so one that the walk never met is named in
        // the failure.
        for (size_t ri = 0; ri < rooms.size(); ++ri)
            EXPECT_TRUE(seen.count(rooms.key_at(ri).as_string())) << m.id << "/" << rooms.key_at(ri).as_string() << " cannot reach " << m.start;
    }
}

TEST_F(content_maps, SpawnPointsCratesAndIncidentsAreFree) {
    for (const MapExpectation& m : map_expectations()) {
        auto rt = runtime_on(m.id);
        Dictionary rooms = rooms_of(*rt->map_lib, m.id);
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            SCOPED_TRACE(m.id + "/" + id);
            // The point comes from the library's own lookup and not from the raw room data, so
            // what is tested is the answer other callers of that lookup get.
            Vector2 spawn = rt->map_lib->get_room_spawn(m.id, id);
            EXPECT_FALSE(rt->is_position_blocked_in_room(spawn, OFFICER_RADIUS, id)) << "spawn " << fmt(spawn);
            // Enemy spawns must leave as much room as an officer needs, and each one is tested,
            // not just the first.
            for (const Variant& p : rt->map_lib->get_room_enemy_spawns(m.id, id))
                EXPECT_FALSE(rt->is_position_blocked_in_room(p.as_vector2(), OFFICER_RADIUS, id)) << "enemy spawn " << fmt(p.as_vector2());
            Dictionary room = rooms.value_at(ri).as_dictionary();
            // The collision is live for this room: a solid shape blocks at its own centre.
            Dictionary first = room.get("colliders", Array()).as_array().get(0, Dictionary()).as_dictionary();
            // Only the first collider is looked at, and only if it is a rectangle; a room whose
            // list starts with another shape skips this check.
            if (first.has("rect")) {
                plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(first.get("rect"));
                Vector2 c = r.position + r.size * 0.5f;
                // Thin shapes and centres outside x 60 to 1220 and y 125 to 660 are passed over. A
                // rectangle at (100, 200) of 40 by 20 has its centre at (120, 210) and is tested;
                // one at (0, 0) of 1280 by 40 has it at (640, 20) and is not.
                if (r.size.x > 4 && r.size.y > 4 && plume::Rect2(60, 125, 1160, 535).has_point(c)) {
                    // The one check here that wants a blocked answer. Without it, a collision
                    // query that called everything free would pass the whole test. The radius of 1
                    // keeps a neighbouring shape from giving the answer.
                    EXPECT_TRUE(rt->is_position_blocked_in_room(c, 1, id)) << first.get("name", "").as_string();
                }
            }
            // Crates and incidents are held to a radius of 12, less than an officer's 20, so they
            // may stand closer to a wall than a spawn point may.
            for (const Variant& c : room.get("crates", Array()).as_array())
                EXPECT_FALSE(rt->is_position_blocked_in_room(point(c), 12, id)) << "crate " << fmt(point(c));
            for (const Variant& i : room.get("incidents", Array()).as_array()) {
                // An incident without a position reads as (0, 0) and is tested there.
                Vector2 p = point(i.as_dictionary().get("pos", Array()));
                EXPECT_FALSE(rt->is_position_blocked_in_room(p, 12, id)) << "incident " << fmt(p);
            }
        }
    }
}

// Points the story levels, the hotel shift and its population name on these maps.
TEST_F(content_maps, PointsOtherModesNameAreWalkable) {
    // Each point carries its own radius, because some places need more free space than others: the
    // first hotel row asks for 27 around (640, 545), the wave slots for 15.
    struct P {
        const char* map;
        const char* room;
        float x, y, radius;
    };
    // These numbers are copies of points used elsewhere. When a mode moves one of its points, the
    // row here has to move with it, or the test goes on checking the old place.
    const P points[] = {
        // story level 1: objectives and wave slots
        {"story_city_01", "arrival_street", 1062, 587, 20}, {"story_city_01", "retail_strip", 1040, 480, 20},
        {"story_city_01", "retail_strip", 760, 470, 15}, {"story_city_01", "retail_strip", 890, 530, 15},
        {"story_city_01", "retail_strip", 1050, 420, 15}, {"story_city_01", "service_alley", 930, 470, 20},
        {"story_city_01", "service_alley", 640, 430, 15}, {"story_city_01", "service_alley", 790, 520, 15},
        {"story_city_01", "service_alley", 960, 540, 15}, {"story_city_01", "parking_court", 760, 360, 20},
        {"story_city_01", "metro_mart", 710, 480, 20}, {"story_city_01", "metro_mart", 510, 430, 15},
        {"story_city_01", "metro_mart", 730, 350, 15}, {"story_city_01", "metro_mart", 930, 500, 15},
        {"story_city_01", "metro_mart", 1060, 360, 15}, {"story_city_01", "back_office", 960, 470, 20},
        // story level 2
        {"vavezira_corvane", "security_office", 820, 390, 20}, {"vavezira_corvane", "dining_room", 640, 275, 20},
        {"vavezira_corvane", "kitchen", 965, 325, 20}, {"vavezira_corvane", "arcade", 860, 420, 20},
        {"vavezira_corvane", "backstage", 650, 375, 20}, {"vavezira_corvane", "dining_room", 640, 330, 20},
        {"vavezira_corvane", "parking_lot", 190, 560, 20}, {"vavezira_corvane", "dining_room", 430, 360, 15},
        {"vavezira_corvane", "dining_room", 850, 360, 15}, {"vavezira_corvane", "dining_room", 640, 300, 15},
        {"vavezira_corvane", "dining_room", 350, 500, 15}, {"vavezira_corvane", "dining_room", 930, 500, 15},
        {"vavezira_corvane", "arcade", 1030, 320, 15}, {"vavezira_corvane", "arcade", 1130, 500, 15},
        {"vavezira_corvane", "arcade", 520, 500, 15}, {"vavezira_corvane", "security_office", 220, 210, 15},
        {"vavezira_corvane", "security_office", 1060, 210, 15}, {"vavezira_corvane", "security_office", 240, 560, 15},
        {"vavezira_corvane", "security_office", 1040, 560, 15}, {"vavezira_corvane", "security_office", 640, 535, 15},
        // hotel tasks, staff posts, lounge seats, cook stations, arrivals
        {"grand_hotel", "front_parking", 640, 545, 27}, {"grand_hotel", "front_parking", 712, 545, 20},
        {"grand_hotel", "lobby", 330, 300, 20}, {"grand_hotel", "lobby", 250, 300, 15},
        {"grand_hotel", "lobby", 720, 500, 20}, {"grand_hotel", "lobby", 560, 330, 15},
        {"grand_hotel", "lobby", 900, 330, 15}, {"grand_hotel", "lobby", 780, 360, 15},
        {"grand_hotel", "lobby", 820, 410, 15}, {"grand_hotel", "lobby", 1020, 410, 15},
        {"grand_hotel", "lobby", 1160, 570, 15}, {"grand_hotel", "backroom", 610, 520, 20},
        {"grand_hotel", "convention_center", 1090, 350, 20}, {"grand_hotel", "kitchen", 660, 540, 20},
        {"grand_hotel", "kitchen", 650, 340, 15}, {"grand_hotel", "kitchen", 360, 300, 15},
        {"grand_hotel", "kitchen", 620, 390, 15}, {"grand_hotel", "kitchen", 900, 300, 15},
        {"grand_hotel", "kitchen", 780, 540, 15}, {"grand_hotel", "pool_gym", 610, 510, 20},
        {"grand_hotel", "bar", 600, 350, 20}, {"grand_hotel", "main_hall", 720, 390, 15},
        {"grand_hotel", "entrance", 640, 590, 15}, {"grand_hotel", "entrance", 674, 590, 15},
        {"grand_hotel", "entrance", 640, 650, 15},
        {"grand_hotel", "bathroom_a", 980, 500, 20}, {"grand_hotel", "bathroom_a", 1025, 390, 20},
        {"grand_hotel", "bathroom_a", 470, 320, 20}, {"grand_hotel", "bathroom_a", 420, 320, 15},
        {"grand_hotel", "bathroom_b", 980, 500, 20}, {"grand_hotel", "bathroom_b", 1025, 390, 20},
        {"grand_hotel", "bathroom_b", 470, 320, 20}, {"grand_hotel", "bathroom_b", 420, 320, 15},
    };
    std::map<std::string, std::shared_ptr<marrowby::Runtime>> rts;
    for (const P& p : points) {
        // The first look at a map inserts a null pointer, which the next line fills through the
        // reference. Each map is thus loaded once and serves all its rows.
        auto& rt = rts[p.map];
        if (!rt) rt = runtime_on(p.map);
        EXPECT_FALSE(rt->is_position_blocked_in_room({p.x, p.y}, p.radius, p.room))
            << p.map << "/" << p.room << " " << fmt({p.x, p.y});
    }
    // The parking slots of the hotel's guest cars hold nothing solid of the room.
    auto rt = runtime_on("grand_hotel");
    // The map name and the radius are left blank because the loop below takes neither from the
    // row: it asks the hotel runtime with a radius of 1.
    const P slots[] = {{"", "outer_parking", 365, 300, 0}, {"", "outer_parking", 625, 300, 0}, {"", "outer_parking", 660, 455, 0},
                       {"", "outer_parking", 830, 610, 0}, {"", "outer_parking", 470, 610, 0}, {"", "front_parking", 350, 330, 0},
                       {"", "front_parking", 760, 330, 0}, {"", "front_parking", 330, 520, 0}, {"", "front_parking", 830, 520, 0}};
    // Nine points are tried for each slot: the centre, the corners and the middles of the sides of
    // a box 84 by 38. For the slot at (365, 300) that is x 323 to 407 and y 281 to 319.
    for (const P& s : slots)
        for (float dx : {-42.0f, 0.0f, 42.0f})
            for (float dy : {-19.0f, 0.0f, 19.0f})
                EXPECT_FALSE(rt->is_position_blocked_in_room({s.x + dx, s.y + dy}, 1, s.room)) << s.room << " slot " << fmt({s.x, s.y});
}

// Story doors open in step with the objectives: each objective's room is reachable through doors
// whose stage the objective index has already reached.
TEST_F(content_maps, StoryDoorStagesFollowTheObjectives) {
    struct Level {
        const char* map;
        std::vector<const char*> rooms;  // room of objective k
    };
    // The position in the list is the objective index, so a room is repeated when objectives in a
    // row share it. Dropping a repeat would shift all later objectives to a wrong stage.
    const Level levels[] = {
        {"story_city_01",
         {"arrival_street", "retail_strip", "retail_strip", "service_alley", "service_alley", "parking_court", "metro_mart",
          "metro_mart", "back_office"}},
        {"vavezira_corvane",
         {"security_office", "dining_room", "dining_room", "kitchen", "arcade", "arcade", "backstage", "security_office",
          "security_office", "dining_room", "dining_room", "parking_lot"}},
    };
    marrowby::MarrowbyMapLibrary lib;
    for (const Level& level : levels) {
        Dictionary rooms = rooms_of(lib, level.map);
        for (size_t k = 0; k < level.rooms.size(); ++k) {
            // The search starts afresh for each objective, because the set of open doors changes
            // with k and rooms found for one index say nothing about a lower one.
            std::set<std::string> seen{lib.get_start_room(level.map)};
            std::deque<std::string> queue(seen.begin(), seen.end());
            while (!queue.empty()) {
                std::string r = queue.front();
                queue.pop_front();
                for (const Variant& d : rooms.get(r, Dictionary()).as_dictionary().get("doors", Array()).as_array()) {
                    Dictionary door = d.as_dictionary();
                    // A door with stage 3 is passed over for objectives 0 to 2 and used from 3 on.
                    // A door without a stage counts as 0 and is open from the start. The cast
                    // keeps the comparison signed, as size_t would turn a negative stage into a
                    // huge one.
                    if (door.get("min_story_stage", 0).as_int() > int64_t(k)) continue;
                    std::string to = door.get("to_room", "").as_string();
                    if (seen.insert(to).second) queue.push_back(to);
                }
            }
            // Only the room has to be reachable from the start room. The way there may lead
            // through any doors that are open by then.
            EXPECT_TRUE(seen.count(level.rooms[k])) << level.map << " objective " << k << " in " << level.rooms[k];
        }
    }
    // And the first gate is shut at the start: the level cannot be skipped.
    Dictionary arrival = lib.get_room("story_city_01", "arrival_street");
    // Starting at 0 and reading a missing stage as 0 means that only a door with a real gate can
    // raise the value. At least 1 shows that some door out of the first room is still shut at
    // objective 0.
    int64_t highest = 0;
    for (const Variant& d : arrival.get("doors", Array()).as_array())
        highest = std::max(highest, d.as_dictionary().get("min_story_stage", 0).as_int());
    EXPECT_GE(highest, 1);
}

TEST_F(content_maps, EveryRoomHasItsFourLayerImages) {
    marrowby::MarrowbyMapLibrary lib;
    for (const MapExpectation& m : map_expectations()) {
        Dictionary rooms = rooms_of(lib, m.id);
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            for (const char* layer : {"ground", "structures", "props", "overlay"}) {
                plume::Image img;
                fs::path p = res() / "assets/maps" / m.id / id / (std::string(layer) + ".png");
                // Fatal, since the size of an image that did not load tells nothing. The path in
                // the message shows which room and layer to look at.
                ASSERT_TRUE(img.load_png(p.string())) << p;
                EXPECT_EQ(img.width(), 1280) << p;
                EXPECT_EQ(img.height(), 720) << p;
            }
            // The floor covers the whole canvas; walls show where colliders stand.
            plume::Image ground;
            // The result needs no check, because the loop above has already loaded this same file
            // or ended the test.
            ground.load_png((res() / "assets/maps" / m.id / id / "ground.png").string());
            // A single pixel near the middle is the sample for the floor. The limit lies just
            // under full opacity, so an alpha of 253 out of 255 still passes.
            EXPECT_GT(ground.get_pixel(640, 400).a, 0.99f) << id;
        }
    }
}

// What is seen is what collides: every wall collider is painted in "structures".
TEST_F(content_maps, WallsAreDrawnWhereTheyCollide) {
    marrowby::MarrowbyMapLibrary lib;
    for (const MapExpectation& m : map_expectations()) {
        Dictionary rooms = rooms_of(lib, m.id);
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            auto img = lib.get_room_collision_image(m.id, id);
            if (!img) {  // no texture support in this build: read the file itself
                // The fallback is held by a shared pointer like the library's image, so the
                // sampling below need not know which of the two it got.
                auto own = std::make_shared<plume::Image>();
                ASSERT_TRUE(own->load_png((res() / "assets/maps" / m.id / id / "structures.png").string()));
                img = own;
            }
            for (const Variant& c : rooms.value_at(ri).as_dictionary().get("colliders", Array()).as_array()) {
                Dictionary col = c.as_dictionary();
                std::string name = col.get("name", "").as_string();
                // Any name with "wall" in it is taken, wherever the word stands. Other colliders
                // and those without a name are not held to this rule.
                if (name.find("wall") == std::string::npos) continue;
                plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(col.get("rect", Variant()));
                Vector2 centre = r.position + r.size * 0.5f;
                // A wall may lie partly or wholly off the canvas. With its centre outside there is
                // no pixel to read, so it is left out.
                if (!plume::Rect2(0, 0, 1280, 720).has_point(centre)) continue;
                // The centre is in room coordinates, so the 1280 by 720 canvas size goes along
                // with it. One sample at the centre must be more than half opaque; moving a
                // collider without repainting the wall makes this fail.
                EXPECT_GT(marrowby::MarrowbyMapLibrary::sample_alpha(img.get(), centre, {1280, 720}), 0.5)
                    << m.id << "/" << id << " " << name;
            }
        }
    }
}

}  // namespace
