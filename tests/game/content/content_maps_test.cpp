// The authored maps as the game reads them: every map through the map library and the room
// collision, against the rules the modes rely on (start rooms, doors both ways, free arrival and
// spawn points, the room ids and fixed points other modes name, and the forged layer images).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grid_flood.hpp"
#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/runtime.hpp"
#include "plume/image.hpp"
#include "plume/resources.hpp"

namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// The clearance asked for wherever a test places the officer. It is a plain copy, handed to the
// runtime with each query, so it has to follow the body size the game uses.
const double OFFICER_RADIUS = 20.0;

// What a map must offer. The start room is compared with the library's answer and is also the root
// of the backward door walk. The room list names what must exist and allows others: egyptian_tomb
// starts in tomb_entrance, which its own list leaves out.
struct MapExpectation {
    std::string id, start;
    std::vector<std::string> rooms;  // ids the modes name
};

// Built once, on the first call, and shared by reference. A map added here comes under the tests
// that loop over this table, but the one-region suite further down takes its maps from its own
// list of values and needs the name there as well.
const std::vector<MapExpectation>& map_expectations() {
    static const std::vector<MapExpectation> s = {
        {"corvane_plaza", "parking_lot", {"parking_lot", "security_office"}},
        {"southside_quickmart", "street", {"street", "market"}},
        {"story_city_01",
         "arrival_street",
         {"arrival_street", "retail_strip", "service_alley", "parking_court", "metro_mart", "back_office"}},
        {"vavezira_corvane",
         "parking_lot",
         {"parking_lot", "security_office", "dining_room", "kitchen", "arcade", "backstage"}},
        {"grand_hotel",
         "outer_parking",
         {"outer_parking", "front_parking", "entrance", "lobby", "main_hall", "convention_center", "bar", "kitchen",
          "pool_gym", "bathroom_a", "bathroom_b", "backroom", "east_hall"}},
        {"expedition_gauntlet",
         "gauntlet_lobby",
         {"gauntlet_lobby", "tomb_trial", "wreck_trial", "lunar_trial", "paranormal_trial"}},
        {"egyptian_tomb", "tomb_entrance", {"grand_gallery", "pharaoh_chamber", "anubis_sanctum"}},
        {"sunken_ship", "dive_bell_bay", {"wreck_deck", "cargo_hold", "whale_trench", "poseidon_sanctum"}},
        {"lunar_outpost", "landing_pad", {"crater_field", "damaged_station", "alien_nest"}},
        {"paranormal_archive", "loading_dock", {"records_hall", "containment_wing", "roof_array"}},
        // The content pack's maps, each with the room its final boss is met in.
        {"overtime_annex", "annex_reception", {"annex_reception", "payroll_records", "audit_chamber"}},
        {"containment_annex", "intake_checkpoint", {"intake_checkpoint", "containment_wing", "containment_core"}},
        {"blacksite_nine", "vehicle_bay", {"vehicle_bay", "executive_suite", "boardroom"}},
    };
    return s;
}

// A missing coordinate reads as 0, so an absent or empty array gives (0, 0) and no failure here.
// The key and type checks in MapKeysFollowTheDocumentFormat are what report a malformed point.
Vector2 point(const Variant& v) {
    Array a = v.as_array();
    return {float(a.get(0, 0.0).as_float()), float(a.get(1, 0.0).as_float())};
}

// For failure messages only: the fractions are cut off, so (640.9, 430.2) prints as (640, 430) and
// two close points can look alike.
std::string fmt(Vector2 p) { return plume::fmt("(%d, %d)", int(p.x), int(p.y)); }

// Resources of this build, forged by the marrowby_assets target before any test is built.
class ContentFixture : public ::testing::Test {
protected:
    static fs::path res() { return fs::path(MARROWBY_BUILD_DIR) / "res"; }
    // The fatal check makes googletest skip the test body, so an unforged build gives one clear
    // message rather than a failure per room. One map's document stands for the whole resource
    // tree here.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(res() / "assets/maps/corvane_plaza/map.json")) << "run the marrowby_assets target";
        plume::set_resources_dir(res().string());
    }
    // The resources directory is set through a free function and does not belong to the fixture,
    // so each test undoes its own setting. googletest calls this even when SetUp failed.
    void TearDown() override { plume::set_resources_dir(""); }

    // Collision and grid queries take a room id but no map, so the map comes from selected_map.
    // Room ids repeat between maps ("kitchen" is in both grand_hotel and vavezira_corvane), which
    // is why a runtime is made for one map and not shared with another.
    std::shared_ptr<marrowby::Runtime> runtime_on(const std::string& map) {
        auto rt = std::make_shared<marrowby::Runtime>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt->selected_map = map;
        return rt;
    }
    // Hands out a duplicate of the room table, so a test can hold it and walk it by index apart
    // from the library's document. The result is empty if the map has no rooms.
    static Dictionary rooms_of(marrowby::MarrowbyMapLibrary& lib, const std::string& map) {
        return lib.get_map(map).get("rooms").dict().duplicate();
    }
    // The trigger is the door's rect grown by 8, the same margin the other door checks in this
    // file apply. Change one and the rest must follow, or arrivals and triggers are judged by
    // different areas. A room without doors gives false.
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
        // Fatal, because the loop below passes without a single check on an empty table. It ends
        // the whole test, so the maps after this one are not looked at in that run.
        ASSERT_FALSE(rooms.empty());
        EXPECT_EQ(lib.get_start_room(m.id), m.start);
        for (const std::string& r : m.rooms) EXPECT_TRUE(rooms.has(r)) << "missing room " << r;
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            Dictionary room = rooms.value_at(ri).as_dictionary();
            // These reads pass a default that fails the check, so a missing key is reported like a
            // wrong value: no collision_mode reads as "" and differs from "shapes_v2", and no
            // interior flag reads as an empty Variant, which is not a bool.
            EXPECT_EQ(room.get("collision_mode", "").as_string(), "shapes_v2") << id;
            EXPECT_TRUE(room.get("interior", Variant()).is_bool()) << id << " has no interior flag";
            EXPECT_FALSE(room.get("name", "").as_string().empty()) << id;
            EXPECT_FALSE(room.get("colliders", Array()).as_array().empty()) << id;
            EXPECT_FALSE(room.get("enemy_spawns", Array()).as_array().empty()) << id;
            EXPECT_FALSE(room.get("lights", Array()).as_array().empty()) << id;
        }
    }
}

// The documents use the map format's own keys with their types, so no value silently falls back to
// a reader's default (a misspelt key reads as absent).
TEST_F(content_maps, MapKeysFollowTheDocumentFormat) {
    // The size is tested before the elements are indexed. Further elements are allowed: [640, 430,
    // 5] still counts as a point, while [640] and ["640", 430] do not.
    auto is_point = [](const Variant& v) {
        return v.is_array() && v.as_array().size() >= 2 && v.as_array()[0].is_number() && v.as_array()[1].is_number();
    };
    auto is_rect = [](const Variant& v) {
        if (!v.is_array() || v.as_array().size() < 4) return false;
        for (int i = 0; i < 4; ++i)
            if (!v.as_array()[i].is_number()) return false;
        return true;
    };
    // An empty array passes. Keys read below with Array() as the default are therefore optional,
    // but once present they must hold nothing except points.
    auto points = [&](const Variant& v) {
        if (!v.is_array()) return false;
        for (const Variant& p : v.as_array())
            if (!is_point(p)) return false;
        return true;
    };
    auto records = [](const Variant& v) {
        if (!v.is_array()) return false;
        for (const Variant& r : v.as_array())
            if (!r.is_dictionary()) return false;
        return true;
    };
    // The complete list of keys a room may carry. A key newly taught to the map reader has to be
    // added here, and likewise for doors and colliders in the two sets below, or each document
    // using it fails.
    const std::set<std::string> room_keys = {"name",
                                             "spawn",
                                             "enemy_spawns",
                                             "doors",
                                             "collision_mode",
                                             "colliders",
                                             "collisions",
                                             "crates",
                                             "incidents",
                                             "interior",
                                             "lights",
                                             "expedition_objects",
                                             "expedition_hazards",
                                             "expedition_secret_room"};
    const std::set<std::string> door_keys = {
        "rect", "to_room", "to_pos", "label", "min_story_stage", "secret_id", "min_expedition_stage"};
    const std::set<std::string> collider_keys = {"name", "shape", "rect", "center", "radius", "points"};
    marrowby::MarrowbyMapLibrary lib;
    for (const MapExpectation& m : map_expectations()) {
        Dictionary doc = lib.get_map(m.id).duplicate();
        Dictionary rooms = rooms_of(lib, m.id);
        SCOPED_TRACE(m.id);
        EXPECT_TRUE(doc.get("start_room", Variant()).is_string());
        EXPECT_TRUE(doc.get("threat", Variant()).is_number());
        EXPECT_TRUE(doc.get("hood", Variant()).is_bool());
        EXPECT_TRUE(doc.get("haunted", Variant()).is_bool());
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            Dictionary room = rooms.value_at(ri).as_dictionary();
            // Going through the keys that are present is what finds a misspelling. With "crate"
            // written for "crates", the typed read further down would see an empty default and
            // pass; only this lookup fails.
            for (size_t k = 0; k < room.size(); ++k)
                EXPECT_TRUE(room_keys.count(room.key_at(k).as_string()))
                    << id << " has the key " << room.key_at(k).as_string();
            EXPECT_TRUE(room.get("name", Variant()).is_string()) << id;
            // The default is an empty Variant and not an array, which makes spawn a required key:
            // absent, it fails is_point. Name is required in the same way.
            EXPECT_TRUE(is_point(room.get("spawn", Variant()))) << id;
            EXPECT_TRUE(points(room.get("enemy_spawns", Array()))) << id;
            EXPECT_TRUE(points(room.get("crates", Array()))) << id;
            EXPECT_TRUE(points(room.get("lights", Array()))) << id;
            EXPECT_TRUE(records(room.get("doors", Array()))) << id;
            EXPECT_TRUE(records(room.get("colliders", Array()))) << id;
            EXPECT_TRUE(records(room.get("incidents", Array()))) << id;
            for (const Variant& iv : room.get("incidents", Array()).as_array()) {
                Dictionary inc = iv.as_dictionary();
                EXPECT_TRUE(is_point(inc.get("pos", Variant()))) << id;
                // An incident without a type counts as "broken_light" and passes. One with a type
                // must use one of the two names compared here.
                const std::string type = inc.get("type", "broken_light").as_string();
                EXPECT_TRUE(type == "broken_light" || type == "window") << id << " incident " << type;
            }
            for (const Variant& dv : room.get("doors", Array()).as_array()) {
                Dictionary door = dv.as_dictionary();
                for (size_t k = 0; k < door.size(); ++k)
                    EXPECT_TRUE(door_keys.count(door.key_at(k).as_string()))
                        << id << " door key " << door.key_at(k).as_string();
                EXPECT_TRUE(is_rect(door.get("rect", Variant()))) << id;
                EXPECT_TRUE(door.get("to_room", Variant()).is_string()) << id;
                EXPECT_TRUE(is_point(door.get("to_pos", Variant()))) << id;
                EXPECT_TRUE(door.get("label", Variant()).is_string()) << id;
                // Both stage keys are optional, and a door without them is skipped. When given,
                // the number must be whole and not negative: 2 and 2.0 pass, 1.5 and -1 fail.
                for (const char* key : {"min_story_stage", "min_expedition_stage"}) {
                    if (!door.has(key)) continue;
                    const Variant stage = door.get(key);
                    EXPECT_TRUE(stage.is_number() && stage.as_float() == std::floor(stage.as_float()) &&
                                stage.as_float() >= 0)
                        << id;
                }
                if (door.has("secret_id")) {
                    EXPECT_TRUE(door.get("secret_id").is_string()) << id;
                }
            }
            for (const Variant& cv : room.get("colliders", Array()).as_array()) {
                Dictionary c = cv.as_dictionary();
                for (size_t k = 0; k < c.size(); ++k)
                    EXPECT_TRUE(collider_keys.count(c.key_at(k).as_string()))
                        << id << " collider key " << c.key_at(k).as_string();
                // A collider that names no shape is taken as a rect and so must carry a valid one.
                // The name only helps to find the entry in a failure message.
                const std::string shape = c.get("shape", "rect").as_string();
                const std::string name = c.get("name", "").as_string();
                if (shape == "circle") {
                    // The centre is checked first, and a missing radius reads as 0, which the
                    // strict comparison refuses.
                    EXPECT_TRUE(is_point(c.get("center", Variant())) && c.get("radius", 0).as_float() > 0)
                        << id << " " << name;
                } else if (shape == "polygon") {
                    // Fewer than three corners enclose no area. The type check on the left has to
                    // pass before the size is read, so an absent list fails without being used as
                    // an array.
                    EXPECT_TRUE(points(c.get("points", Variant())) && c.get("points").as_array().size() >= 3)
                        << id << " " << name;
                } else {
                    // This branch also takes unknown shapes. A misspelt "cirle" fails the
                    // comparison here instead of passing unnoticed as a rect.
                    EXPECT_EQ(shape, "rect") << id << " " << name;
                    EXPECT_TRUE(is_rect(c.get("rect", Variant()))) << id << " " << name;
                }
            }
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
            // A room without doors would run the loop below zero times and pass, though nobody
            // could leave it, so it is caught on its own.
            EXPECT_FALSE(doors.empty()) << m.id << "/" << from << " has no door";
            for (const Variant& dv : doors) {
                Dictionary door = dv.as_dictionary();
                const std::string to = door.get("to_room", "").as_string();
                SCOPED_TRACE(m.id + "/" + from + " -> " + to);
                // Fatal, since the checks that follow read the destination room. The trace set
                // just above names the map and both ends of the door.
                ASSERT_TRUE(rooms.has(to));
                Dictionary dest = rooms.get(to).as_dictionary();
                Vector2 arrive = point(door.get("to_pos", Array()));
                // The arrival point is written in the door of the room being left but lies in the
                // room being entered, so it is tested against the collision of "to", not "from".
                EXPECT_FALSE(rt->is_position_blocked_in_room(arrive, OFFICER_RADIUS, to)) << "arrival " << fmt(arrive);
                // Arriving inside a door of the destination would bounce the officer straight on.
                EXPECT_FALSE(in_trigger(dest, arrive)) << "arrival " << fmt(arrive) << " stands in a door";
                // The way back is the door beside the arrival: the pair agrees both ways.
                bool back = false;
                for (const Variant& bv : dest.get("doors", Array()).as_array()) {
                    if (bv.as_dictionary().get("to_room", "").as_string() != from) continue;
                    plume::Rect2 r =
                        marrowby::MarrowbyMapLibrary::rect_from_value(bv.as_dictionary().get("rect", Variant()));
                    // The distance from the arrival to the rect, taken per axis and 0 where the
                    // point lies within the rect's span. For a rect from x 100 to 140 and an
                    // arrival at x 200, the three terms are -100, 0 and 60, so dx is 60. With dy
                    // at 80 the hypotenuse is 100, which still passes.
                    float dx = std::max({r.position.x - arrive.x, 0.0f, arrive.x - r.position.x - r.size.x});
                    float dy = std::max({r.position.y - arrive.y, 0.0f, arrive.y - r.position.y - r.size.y});
                    // One door back that is near enough will do. Others leading to the same room
                    // may lie further off, so the results are joined with "or".
                    back = back || std::hypot(dx, dy) <= 100;
                }
                EXPECT_TRUE(back) << "no door back within 100 of the arrival " << fmt(arrive);
                // The officer can step into the trigger area from the room.
                plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(door.get("rect", Variant())).grow(8);
                bool reachable = false;
                // Tries 9 by 9 points spread over the grown rect, every 10 units for one 80 wide,
                // and stops at the first the officer can stand on. Index 8 falls on the far edge,
                // so has_point decides whether such a point still counts as inside the trigger.
                for (int i = 0; i <= 8 && !reachable; ++i)
                    for (int j = 0; j <= 8 && !reachable; ++j) {
                        Vector2 p{r.position.x + r.size.x * i / 8.0f, r.position.y + r.size.y * j / 8.0f};
                        reachable = r.has_point(p) && !rt->is_position_blocked_in_room(p, OFFICER_RADIUS, from);
                    }
                EXPECT_TRUE(reachable) << "door trigger has no free point";
            }
        }
    }
}

// One walk over reversed doors answers for all the rooms at once: whatever it finds from the start
// room can get back there. Stage and secret keys are not looked at, so a gated door counts as open
// here.
TEST_F(content_maps, EveryRoomReachesTheStartRoom) {
    marrowby::MarrowbyMapLibrary lib;
    for (const MapExpectation& m : map_expectations()) {
        Dictionary rooms = rooms_of(lib, m.id);
        // Walk the doors backwards from the start room.
        std::map<std::string, std::set<std::string>> into;
        // Maps each room to those with a door into it: a door from A to B puts A into the set kept
        // for B.
        for (size_t ri = 0; ri < rooms.size(); ++ri)
            for (const Variant& d : rooms.value_at(ri).as_dictionary().get("doors", Array()).as_array())
                into[d.as_dictionary().get("to_room", "").as_string()].insert(rooms.key_at(ri).as_string());
        std::set<std::string> seen{m.start};
        std::deque<std::string> queue{m.start};
        while (!queue.empty()) {
            // Copied, not referenced, because pop_front destroys the element while the name is
            // still needed.
            std::string r = queue.front();
            queue.pop_front();
            // insert reports whether the name was new. Queueing only new rooms ends the walk even
            // though doors lead both ways and so form loops. A room nothing leads into gets an
            // empty set from the lookup and adds nothing.
            for (const std::string& f : into[r])
                if (seen.insert(f).second) queue.push_back(f);
        }
        for (size_t ri = 0; ri < rooms.size(); ++ri)
            EXPECT_TRUE(seen.count(rooms.key_at(ri).as_string()))
                << m.id << "/" << rooms.key_at(ri).as_string() << " cannot reach " << m.start;
    }
}

TEST_F(content_maps, SpawnPointsCratesAndIncidentsAreFree) {
    for (const MapExpectation& m : map_expectations()) {
        auto rt = runtime_on(m.id);
        Dictionary rooms = rooms_of(*rt->map_lib, m.id);
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string id = rooms.key_at(ri).as_string();
            SCOPED_TRACE(m.id + "/" + id);
            // Asked of the library and not read from the document, so the test judges the point a
            // mode would be given. The enemy spawns below are fetched the same way.
            Vector2 spawn = rt->map_lib->get_room_spawn(m.id, id);
            EXPECT_FALSE(rt->is_position_blocked_in_room(spawn, OFFICER_RADIUS, id)) << "spawn " << fmt(spawn);
            for (const Variant& p : rt->map_lib->get_room_enemy_spawns(m.id, id))
                EXPECT_FALSE(rt->is_position_blocked_in_room(p.as_vector2(), OFFICER_RADIUS, id))
                    << "enemy spawn " << fmt(p.as_vector2());
            Dictionary room = rooms.value_at(ri).as_dictionary();
            // The collision is live for this room: a solid shape blocks at its own centre.
            Dictionary first = room.get("colliders", Array()).as_array().get(0, Dictionary()).as_dictionary();
            if (first.has("rect")) {
                plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(first.get("rect"));
                Vector2 c = r.position + r.size * 0.5f;
                // Shapes of 4 units or less on either axis are passed over, and so are centres
                // outside x 60 to 1220 and y 125 to 660. That keeps the probe some 20 units away
                // from the edges of the play field.
                if (r.size.x > 4 && r.size.y > 4 && plume::Rect2(60, 125, 1160, 535).has_point(c)) {
                    // A radius of 1 keeps the probe close to the shape's own centre, so a
                    // neighbouring shape is less likely to answer in its place.
                    EXPECT_TRUE(rt->is_position_blocked_in_room(c, 1, id)) << first.get("name", "").as_string();
                }
            }
            // Crates and incidents are asked for a clearance of 12 and not the officer's 20, as
            // they are worked from beside: the region test below only wants a reached point within
            // 64 of them.
            for (const Variant& c : room.get("crates", Array()).as_array())
                EXPECT_FALSE(rt->is_position_blocked_in_room(point(c), 12, id)) << "crate " << fmt(point(c));
            for (const Variant& i : room.get("incidents", Array()).as_array()) {
                Vector2 p = point(i.as_dictionary().get("pos", Array()));
                EXPECT_FALSE(rt->is_position_blocked_in_room(p, 12, id)) << "incident " << fmt(p);
            }
        }
    }
}

// Points the story levels, the hotel shift and its population name on these maps. Each must hold
// the officer (radius 20): objectives and tasks are worked there, and staff, seats, stations and wave
// slots are where people stand, which the officer walks up to.
struct NamedPoint {
    const char* map;
    const char* room;
    float x, y, radius;
};

// Copies of coordinates that the modes hold themselves, so a point moved there has to be moved
// here too. The radius is that of the body standing there: 20 for the officer, 27 for the patrol
// car, 47 to 70 for the bosses. The order of the entries carries no meaning, and repeats do no
// harm.
const std::vector<NamedPoint>& named_points() {
    static const std::vector<NamedPoint> s = {
        // story level 1: objectives, then wave slots
        {"story_city_01", "arrival_street", 1062, 587, 20},
        {"story_city_01", "retail_strip", 1040, 480, 20},
        {"story_city_01", "service_alley", 930, 470, 20},
        {"story_city_01", "parking_court", 760, 360, 20},
        {"story_city_01", "metro_mart", 710, 480, 20},
        {"story_city_01", "back_office", 960, 470, 20},
        {"story_city_01", "retail_strip", 760, 470, 20},
        {"story_city_01", "retail_strip", 890, 530, 20},
        {"story_city_01", "retail_strip", 1050, 420, 20},
        {"story_city_01", "service_alley", 640, 430, 20},
        {"story_city_01", "service_alley", 790, 520, 20},
        {"story_city_01", "service_alley", 960, 540, 20},
        {"story_city_01", "metro_mart", 510, 430, 20},
        {"story_city_01", "metro_mart", 730, 350, 20},
        {"story_city_01", "metro_mart", 930, 500, 20},
        {"story_city_01", "metro_mart", 1060, 360, 20},
        // story level 2: objectives, wave slots, office defence slots, the finale
        {"vavezira_corvane", "security_office", 820, 390, 20},
        {"vavezira_corvane", "dining_room", 640, 275, 20},
        {"vavezira_corvane", "kitchen", 965, 325, 20},
        {"vavezira_corvane", "arcade", 860, 420, 20},
        {"vavezira_corvane", "backstage", 650, 375, 20},
        {"vavezira_corvane", "dining_room", 640, 330, 20},
        {"vavezira_corvane", "parking_lot", 190, 560, 20},
        {"vavezira_corvane", "dining_room", 430, 360, 20},
        {"vavezira_corvane", "dining_room", 850, 360, 20},
        {"vavezira_corvane", "arcade", 1030, 320, 20},
        {"vavezira_corvane", "arcade", 1130, 500, 20},
        {"vavezira_corvane", "arcade", 520, 500, 20},
        {"vavezira_corvane", "security_office", 220, 210, 20},
        {"vavezira_corvane", "security_office", 1060, 210, 20},
        {"vavezira_corvane", "security_office", 240, 560, 20},
        {"vavezira_corvane", "security_office", 1040, 560, 20},
        {"vavezira_corvane", "security_office", 640, 535, 20},
        {"vavezira_corvane", "dining_room", 640, 300, 20},
        {"vavezira_corvane", "dining_room", 350, 500, 20},
        {"vavezira_corvane", "dining_room", 930, 500, 20},
        // hotel: the patrol car (27) where it starts, enters the front drive and parks; the officer
        // beside the parked car; tasks; staff posts, lounge seats, stalls, cook stations, arrivals
        {"grand_hotel", "outer_parking", 150, 455, 27},
        {"grand_hotel", "front_parking", 150, 425, 27},
        {"grand_hotel", "front_parking", 640, 545, 27},
        {"grand_hotel", "front_parking", 712, 545, 20},
        {"grand_hotel", "lobby", 330, 300, 20},
        {"grand_hotel", "backroom", 610, 520, 20},
        {"grand_hotel", "convention_center", 1090, 350, 20},
        {"grand_hotel", "kitchen", 660, 540, 20},
        {"grand_hotel", "pool_gym", 610, 510, 20},
        {"grand_hotel", "bar", 600, 350, 20},
        {"grand_hotel", "lobby", 720, 500, 20},
        {"grand_hotel", "bathroom_a", 980, 500, 20},
        {"grand_hotel", "bathroom_a", 1025, 390, 20},
        {"grand_hotel", "bathroom_a", 470, 320, 20},
        {"grand_hotel", "bathroom_b", 980, 500, 20},
        {"grand_hotel", "bathroom_b", 1025, 390, 20},
        {"grand_hotel", "bathroom_b", 470, 320, 20},
        {"grand_hotel", "lobby", 560, 330, 20},
        {"grand_hotel", "lobby", 250, 300, 20},
        {"grand_hotel", "kitchen", 650, 340, 20},
        {"grand_hotel", "lobby", 900, 330, 20},
        {"grand_hotel", "main_hall", 720, 390, 20},
        {"grand_hotel", "lobby", 780, 360, 20},
        {"grand_hotel", "lobby", 820, 410, 20},
        {"grand_hotel", "lobby", 1020, 410, 20},
        {"grand_hotel", "lobby", 1160, 570, 20},
        {"grand_hotel", "bathroom_a", 420, 320, 20},
        {"grand_hotel", "bathroom_b", 420, 320, 20},
        {"grand_hotel", "kitchen", 360, 300, 20},
        {"grand_hotel", "kitchen", 620, 390, 20},
        {"grand_hotel", "kitchen", 900, 300, 20},
        {"grand_hotel", "kitchen", 780, 540, 20},
        {"grand_hotel", "entrance", 640, 590, 20},
        {"grand_hotel", "entrance", 674, 590, 20},
        {"grand_hotel", "entrance", 640, 650, 20},
        // the revive trial: where the officer arrives in the arena
        {"expedition_gauntlet", "paranormal_trial", 640, 430, 20},
        // expedition bosses where they arrive (each with its own radius), and the distress beacon
        {"egyptian_tomb", "pharaoh_chamber", 940, 360, 47},
        {"egyptian_tomb", "anubis_sanctum", 940, 360, 48},
        {"sunken_ship", "cargo_hold", 900, 360, 58},
        {"sunken_ship", "whale_trench", 930, 360, 70},
        {"sunken_ship", "poseidon_sanctum", 930, 350, 53},
        {"lunar_outpost", "alien_nest", 930, 350, 62},
        {"lunar_outpost", "damaged_station", 650, 350, 20},
        {"paranormal_archive", "roof_array", 930, 360, 52},
        {"expedition_gauntlet", "tomb_trial", 930, 360, 47},
        {"expedition_gauntlet", "wreck_trial", 930, 360, 58},
        {"expedition_gauntlet", "lunar_trial", 930, 360, 62},
        {"expedition_gauntlet", "paranormal_trial", 930, 360, 52},
    };
    return s;
}

// The hotel's nine guest-car bays: 84 x 38 boxes centred on these points.
struct CarBay {
    const char* room;
    float x, y;
};
const CarBay CAR_BAYS[] = {{"outer_parking", 365, 300}, {"outer_parking", 625, 300}, {"outer_parking", 660, 455},
                           {"outer_parking", 830, 610}, {"outer_parking", 470, 610}, {"front_parking", 350, 330},
                           {"front_parking", 760, 330}, {"front_parking", 330, 520}, {"front_parking", 830, 520}};

TEST_F(content_maps, PointsOtherModesNameAreWalkable) {
    std::map<std::string, std::shared_ptr<marrowby::Runtime>> rts;
    for (const NamedPoint& p : named_points()) {
        // The lookup creates an empty pointer for a map not met before, which the next line fills
        // through the reference. Each map is thus loaded once, however many points it has in the
        // table.
        auto& rt = rts[p.map];
        if (!rt) rt = runtime_on(p.map);
        // Asked separately so that a misspelt room id is reported by name, and the test does not
        // lean on what the collision query answers for a room the map lacks.
        EXPECT_TRUE(rooms_of(*rt->map_lib, p.map).has(p.room)) << p.map << "/" << p.room;
        EXPECT_FALSE(rt->is_position_blocked_in_room({p.x, p.y}, p.radius, p.room))
            << p.map << "/" << p.room << " " << fmt({p.x, p.y}) << " radius " << p.radius;
    }
    // The bays of the guest cars hold nothing solid of the room.
    auto rt = runtime_on("grand_hotel");
    // Nine probes per bay: the corners, the middles of the sides and the centre. The small radius
    // tests the bay's own ground and asks for no extra room around it.
    for (const CarBay& s : CAR_BAYS)
        for (float dx : {-42.0f, 0.0f, 42.0f})
            for (float dy : {-19.0f, 0.0f, 19.0f})
                EXPECT_FALSE(rt->is_position_blocked_in_room({s.x + dx, s.y + dy}, 1, s.room))
                    << s.room << " bay " << fmt({s.x, s.y});
}

// Free points of a room on a 4-unit lattice over the play field, joined to their free neighbours: a
// body that moves in sub-steps of up to 5 crosses what this joins and no gap wider than a step.
class WalkRegion {
public:
    // With a step of 4 the lattice has 302 columns and 144 rows, 43,488 points, running from (38,
    // 105) to (1242, 677). A larger step would make it quicker to build but could join points
    // across an obstacle that a moving body would hit.
    static constexpr float STEP = 4;
    template <class Blocked>
    WalkRegion(Blocked blocked)
        : cols_(int(1204 / STEP) + 1), rows_(int(575 / STEP) + 1), free_(size_t(cols_) * rows_) {
        // The predicate is called once per lattice point and only during construction. It is not
        // kept, so a lambda that captures locals by reference is fine, and collision changed
        // afterwards is not seen by this region.
        for (int j = 0; j < rows_; ++j)
            for (int i = 0; i < cols_; ++i) free_[size_t(j) * cols_ + i] = !blocked(at(i, j));
    }
    // Marks what the nearest free lattice point of each start reaches.
    void flood(const std::vector<Vector2>& starts) {
        // Starts from a clean slate, so a second call replaces the earlier result and does not add
        // to it. A start with no free lattice point near it is left out, and if that holds for all
        // of them, nothing is reached.
        seen_.assign(free_.size(), 0);
        std::deque<int> queue;
        for (Vector2 s : starts) {
            int k = nearest_free(s);
            // Points are marked when they are queued, not when they are taken out, so none enters
            // the queue twice.
            if (k >= 0 && !seen_[k]) seen_[k] = 1, queue.push_back(k);
        }
        while (!queue.empty()) {
            int k = queue.front();
            queue.pop_front();
            // Undoes the index k = j * cols_ + i. With 302 columns, k = 1000 is column 94 of row
            // 3, as 3 * 302 + 94 = 1000.
            int i = k % cols_, j = k / cols_;
            // Only the four straight neighbours, no diagonals: a diagonal step could slip between
            // two blocked points that touch at a corner. Steps work both ways, so reached points
            // can also reach one another.
            const int di[] = {1, -1, 0, 0}, dj[] = {0, 0, 1, -1};
            for (int n = 0; n < 4; ++n) {
                int a = i + di[n], b = j + dj[n];
                // Must come before the index is formed. Column -1 of one row would otherwise give
                // the last column of the row above, and the walk would wrap around the field.
                if (a < 0 || b < 0 || a >= cols_ || b >= rows_) continue;
                int q = b * cols_ + a;
                if (free_[q] && !seen_[q]) seen_[q] = 1, queue.push_back(q);
            }
        }
    }
    // For things used from beside, whose own spot the walking body need not be able to enter.
    bool reached_near(Vector2 p, float distance) const {
        return reached_where([&](Vector2 q) { return q.distance_to(p) <= distance; });
    }
    // Asks for a lattice point inside the rect. One narrower than the step could fall between two
    // points and be missed; the callers pass door rects already grown by 8.
    bool reached_in(const plume::Rect2& r) const {
        return reached_where([&](Vector2 q) { return r.has_point(q); });
    }
    // Needs flood to have run, since seen_ is empty until then and is indexed here. The point is
    // first moved to its nearest free lattice point, so this tells whether that neighbour was
    // reached.
    bool reaches(Vector2 p) const {
        int k = nearest_free(p);
        return k >= 0 && seen_[k];
    }

private:
    Vector2 at(int i, int j) const { return {38 + i * STEP, 105 + j * STEP}; }
    // Returns the index of the closest free lattice point within 6 units (1.5 steps), or -1. For
    // (640, 430) the rounded cell is column 151, row 81, which lies at (642, 429), about 2.2 away.
    // The limit stops a point deep inside a solid from being credited to the far side of it.
    int nearest_free(Vector2 p) const {
        int best = -1;
        float best_d = STEP * 1.5f;
        int ci = int(std::lround((p.x - 38) / STEP)), cj = int(std::lround((p.y - 105) / STEP));
        // Two cells each way cover 8 units or so, enough for the limit of 6 wherever the rounding
        // fell.
        for (int j = cj - 2; j <= cj + 2; ++j)
            for (int i = ci - 2; i <= ci + 2; ++i) {
                // The range tests come before the lookup because p may lie at the edge of the
                // field or outside it, where part or all of the window has no lattice points.
                if (i < 0 || j < 0 || i >= cols_ || j >= rows_ || !free_[size_t(j) * cols_ + i]) continue;
                float d = at(i, j).distance_to(p);
                // "<=" lets a point at exactly the limit count. Of two equally near points the one
                // visited later wins.
                if (d <= best_d) best_d = d, best = j * cols_ + i;
            }
        return best;
    }
    template <class F>
    bool reached_where(F f) const {
        // Runs over seen_ and not free_, so before the first flood the loop is empty and the
        // answer is false.
        for (size_t k = 0; k < seen_.size(); ++k)
            if (seen_[k] && f(at(int(k % cols_), int(k / cols_)))) return true;
        return false;
    }
    // Kept ahead of free_: members are initialised in the order of declaration, and free_ takes
    // its size from these two.
    int cols_, rows_;
    std::vector<char> free_, seen_;
};

// Within each room everything the officer is meant to get to lies in one walkable region with the
// room's spawn: every arrival, every door's trigger, the named points, enemy spawns, and crates and
// incidents within reach (64).
class content_map_regions : public ContentFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(content_map_regions, EachRoomIsOneWalkableRegion) {
    const std::string map = GetParam();
    auto rt = runtime_on(map);
    Dictionary rooms = rooms_of(*rt->map_lib, map);
    for (size_t ri = 0; ri < rooms.size(); ++ri) {
        const std::string id = rooms.key_at(ri).as_string();
        SCOPED_TRACE(map + "/" + id);
        Dictionary room = rooms.value_at(ri).as_dictionary();
        // Built anew for each room at the officer's radius. Points listed with a larger radius are
        // joined to the spawn for the officer only; their own clearance is the concern of
        // PointsOtherModesNameAreWalkable.
        WalkRegion region([&](Vector2 p) { return rt->is_position_blocked_in_room(p, OFFICER_RADIUS, id); });
        const Vector2 spawn = rt->map_lib->get_room_spawn(map, id);
        region.flood({spawn});
        // An arrival point is stored with the door it is reached through, so finding those of this
        // room means going over the doors of all the map's rooms.
        for (size_t oi = 0; oi < rooms.size(); ++oi)
            for (const Variant& d : rooms.value_at(oi).as_dictionary().get("doors", Array()).as_array())
                if (d.as_dictionary().get("to_room", "").as_string() == id) {
                    Vector2 arrive = point(d.as_dictionary().get("to_pos", Array()));
                    EXPECT_TRUE(region.reaches(arrive))
                        << "arrival " << fmt(arrive) << " from " << rooms.key_at(oi).as_string();
                }
        for (const Variant& d : room.get("doors", Array()).as_array()) {
            plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(d.as_dictionary().get("rect", Variant()));
            EXPECT_TRUE(region.reached_in(r.grow(8))) << "door to " << d.as_dictionary().get("to_room", "").as_string();
        }
        for (const NamedPoint& p : named_points()) {
            // Both comparisons have a std::string on one side, so they compare the text and not
            // the pointers.
            if (p.map != map || p.room != id) continue;
            EXPECT_TRUE(region.reaches({p.x, p.y})) << "named point " << fmt({p.x, p.y});
        }
        for (const Variant& p : rt->map_lib->get_room_enemy_spawns(map, id))
            EXPECT_TRUE(region.reaches(p.as_vector2())) << "enemy spawn " << fmt(p.as_vector2());
        for (const Variant& c : room.get("crates", Array()).as_array())
            EXPECT_TRUE(region.reached_near(point(c), 64)) << "crate " << fmt(point(c));
        for (const Variant& i : room.get("incidents", Array()).as_array()) {
            Vector2 p = point(i.as_dictionary().get("pos", Array()));
            EXPECT_TRUE(region.reached_near(p, 64)) << "incident " << fmt(p);
        }
    }
}

// One case per map, so the maps are walked side by side.
INSTANTIATE_TEST_SUITE_P(maps, content_map_regions,
                         ::testing::Values("corvane_plaza", "southside_quickmart", "story_city_01", "vavezira_corvane",
                                           "grand_hotel", "expedition_gauntlet", "overtime_annex", "containment_annex",
                                           "blacksite_nine", "egyptian_tomb", "sunken_ship", "lunar_outpost",
                                           "paranormal_archive"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The hotel shift starts behind the wheel (radius 27) and any contact ends it: with every guest bay
// taken, the car drives from the outer lot's spawn into its door to the front drive, and from its
// arrival there to the employee space (within 86 of it) without touching the hotel entrance door.
TEST_F(content_maps, HotelPatrolCarReachesTheEmployeeSpace) {
    auto rt = runtime_on("grand_hotel");
    const double CAR_RADIUS = 27.0;
    // The half side of the square that stands for the car against the parked ones, as given by the
    // runtime, so this box test and the room's collision work from the same adjusted size.
    const float t = float(rt->collision_test_radius(CAR_RADIUS));
    // Joins two kinds of obstacle: the room's own solids, which the runtime knows, and the guest
    // cars, which are laid over it here as boxes. All nine bays are filled at once, the tightest
    // case for the car.
    auto car_blocked = [&](const std::string& room, Vector2 p) {
        if (rt->is_position_blocked_in_room(p, CAR_RADIUS, room)) return true;
        plume::Rect2 body(p - Vector2(t, t), Vector2(2 * t, 2 * t));
        for (const CarBay& b : CAR_BAYS)
            if (room == b.room && plume::Rect2(b.x - 42, b.y - 19, 84, 38).intersects(body)) return true;
        return false;
    };
    Dictionary rooms = rooms_of(*rt->map_lib, "grand_hotel");
    // Gives the first door between the two rooms, or an empty dictionary if there is none. Callers
    // that need the door have to check for that, as is done for the one out of the lot.
    auto door_to = [&](const std::string& from, const std::string& to) {
        for (const Variant& d : rooms.get(from, Dictionary()).as_dictionary().get("doors", Array()).as_array())
            if (d.as_dictionary().get("to_room", "").as_string() == to) return d.as_dictionary();
        return Dictionary();
    };
    auto trigger = [](const Dictionary& door) {
        return marrowby::MarrowbyMapLibrary::rect_from_value(door.get("rect", Variant())).grow(8);
    };
    Dictionary out = door_to("outer_parking", "front_parking");
    ASSERT_FALSE(out.empty());
    Vector2 start = rt->map_lib->get_room_spawn("grand_hotel", "outer_parking");
    // Checked before flooding, because flood moves a blocked start to a free point up to 6 units
    // away and would hide that the shift begins in contact with something.
    ASSERT_FALSE(car_blocked("outer_parking", start)) << fmt(start);
    WalkRegion outer([&](Vector2 p) { return car_blocked("outer_parking", p); });
    outer.flood({start});
    EXPECT_TRUE(outer.reached_in(trigger(out)));

    // Taken from the very door the first half drove to, which joins the two halves into one route.
    Vector2 arrive = point(out.get("to_pos", Array()));
    ASSERT_FALSE(car_blocked("front_parking", arrive)) << fmt(arrive);
    const plume::Rect2 hotel_door = trigger(door_to("front_parking", "entrance"));
    // The hotel entrance counts as an obstacle here, so the region holds only ways on which the
    // car's centre stays out of that trigger.
    WalkRegion front([&](Vector2 p) { return car_blocked("front_parking", p) || hotel_door.has_point(p); });
    front.flood({arrive});
    // The centre is the parked car's spot from the named points. Reaching the 86-unit circle
    // around it is enough; the car need not stand exactly on it.
    EXPECT_TRUE(front.reached_near({640, 545}, 86));
}

// Story doors open in step with the objectives: each objective's room is reachable through doors
// whose stage the objective index has already reached.
TEST_F(content_maps, StoryDoorStagesFollowTheObjectives) {
    // The position in the list is the objective index that door stages are compared with, so the
    // order matters and a room is repeated when several objectives in a row are worked there.
    struct Level {
        const char* map;
        std::vector<const char*> rooms;  // room of objective k
    };
    const Level levels[] = {
        {"story_city_01",
         {"arrival_street", "retail_strip", "retail_strip", "service_alley", "service_alley", "parking_court",
          "metro_mart", "metro_mart", "back_office"}},
        {"vavezira_corvane",
         {"security_office", "dining_room", "dining_room", "kitchen", "arcade", "arcade", "backstage",
          "security_office", "security_office", "dining_room", "dining_room", "parking_lot"}},
    };
    marrowby::MarrowbyMapLibrary lib;
    for (const Level& level : levels) {
        Dictionary rooms = rooms_of(lib, level.map);
        for (size_t k = 0; k < level.rooms.size(); ++k) {
            // The walk starts over for each objective, since later indexes open more doors.
            // Carrying the set along would hide which index first lets a room be reached.
            std::set<std::string> seen{lib.get_start_room(level.map)};
            std::deque<std::string> queue(seen.begin(), seen.end());
            while (!queue.empty()) {
                std::string r = queue.front();
                queue.pop_front();
                for (const Variant& d : rooms.get(r, Dictionary()).as_dictionary().get("doors", Array()).as_array()) {
                    Dictionary door = d.as_dictionary();
                    // A door with stage 3 is shut for k = 2 and open from k = 3 on. Without the
                    // key the stage is 0 and the door is open from the start. The cast keeps the
                    // comparison between signed values.
                    if (door.get("min_story_stage", 0).as_int() > int64_t(k)) continue;
                    std::string to = door.get("to_room", "").as_string();
                    if (seen.insert(to).second) queue.push_back(to);
                }
            }
            EXPECT_TRUE(seen.count(level.rooms[k])) << level.map << " objective " << k << " in " << level.rooms[k];
        }
    }
    // And the first gate is shut at the start: the level cannot be skipped.
    Dictionary arrival = lib.get_room("story_city_01", "arrival_street").duplicate();
    // One door out of the arrival street with a stage of at least 1 satisfies this. Others may be
    // open from the beginning.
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
                // Fatal, as the size checks need a decoded picture. Width and height are fixed
                // because room coordinates are used as pixel positions on this canvas, here and in
                // the wall test.
                ASSERT_TRUE(img.load_png(p.string())) << p;
                EXPECT_EQ(img.width(), 1280) << p;
                EXPECT_EQ(img.height(), 720) << p;
            }
            // The floor covers the whole canvas; walls show where colliders stand.
            plume::Image ground;
            // The result is not checked again, since the loop above has already loaded this file.
            // The pixel at (640, 400) stands for the floor as a whole and must be almost fully
            // opaque.
            ground.load_png((res() / "assets/maps" / m.id / id / "ground.png").string());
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
            // The library's picture is preferred, and the fallback reads the same room's
            // "structures" file, so either way the alpha below comes from that layer.
            if (!img) {  // no texture support in this build: read the file itself
                auto own = std::make_shared<plume::Image>();
                ASSERT_TRUE(own->load_png((res() / "assets/maps" / m.id / id / "structures.png").string()));
                img = own;
            }
            for (const Variant& c : rooms.value_at(ri).as_dictionary().get("colliders", Array()).as_array()) {
                Dictionary col = c.as_dictionary();
                std::string name = col.get("name", "").as_string();
                // Walls are picked out by name alone. A collider whose name lacks "wall" is not
                // compared with the picture, so renaming one takes it out of this test.
                if (name.find("wall") == std::string::npos) continue;
                plume::Rect2 r = marrowby::MarrowbyMapLibrary::rect_from_value(col.get("rect", Variant()));
                Vector2 centre = r.position + r.size * 0.5f;
                // A border wall may be centred beyond the canvas, where there is no pixel to look
                // at.
                if (!plume::Rect2(0, 0, 1280, 720).has_point(centre)) continue;
                // Only the centre is sampled: for a wall at (100, 200) sized 40 by 300, that is
                // the point (120, 350). The canvas size goes along so that the room position can
                // be placed on the image.
                EXPECT_GT(marrowby::MarrowbyMapLibrary::sample_alpha(img.get(), centre, {1280, 720}), 0.5)
                    << m.id << "/" << id << " " << name;
            }
        }
    }
}

}  // namespace

// Enemies path through the navigation grid, so every room must be reachable on it too: from the
// start room's spawn, through the doors whose trigger a walkable cell of the grid reaches, into
// the next room at the door's arrival point.
TEST_F(content_maps, EveryRoomIsReachedOnTheNavigationGrid) {
    // Just these three maps are walked here. Their door stages are not consulted, so the question
    // is whether the grid connects the rooms, not when.
    for (const char* map : {"overtime_annex", "containment_annex", "blacksite_nine"}) {
        SCOPED_TRACE(map);
        auto rt = runtime_on(map);
        Dictionary rooms = rooms_of(*rt->map_lib, map);
        const std::string start = rt->map_lib->get_start_room(map);
        // Holds the point at which each room was first entered and serves as the visited set as
        // well: a room with an entry has been queued and is not queued again.
        std::map<std::string, Vector2> entries{{start, rt->map_lib->get_room_spawn(map, start)}};
        std::deque<std::string> queue{start};
        while (!queue.empty()) {
            const std::string id = queue.front();
            queue.pop_front();
            const Dictionary grid = rt->get_navigation_grid(id, OFFICER_RADIUS);
            const int cols = int(grid.get("cols").as_int()), rows = int(grid.get("rows").as_int());
            const float cell = float(grid.get("cell_size").as_float());
            // One byte per cell, row after row, tested for zero or not. The bytes are flags and
            // not digits: the character '0' would count as walkable.
            const std::string walkable = grid.get("walkable").as_string();
            // Fatal, because the loops below index the string up to cols * rows.
            ASSERT_EQ(walkable.size(), size_t(cols) * rows);
            // The middle of a cell, counted from the same corner (38, 105) as WalkRegion. With 60
            // columns of 20 units, k = 61 is column 1 of row 1, centred on (68, 135). Dividing k
            // by cols as integers is what gives the row.
            auto centre = [&](int k) { return Vector2(38 + (k % cols + 0.5f) * cell, 105 + (k / cols + 0.5f) * cell); };
            // The walkable cell nearest the entry point, within one cell of it.
            int first = -1;
            // An arrival seldom falls on a cell's centre, so the nearest walkable one is taken.
            // The limit of one cell refuses an entry point the grid has blocked all around. "first
            // < 0" must be tested before centre(first) is used.
            for (int k = 0; k < cols * rows; ++k)
                if (walkable[k] && centre(k).distance_to(entries[id]) <= cell &&
                    (first < 0 || centre(k).distance_to(entries[id]) < centre(first).distance_to(entries[id])))
                    first = k;
            ASSERT_GE(first, 0) << id << ": no walkable cell near " << fmt(entries[id]);
            const std::vector<char> seen = content_test::flood_walkable(walkable, cols, rows, first);
            for (const Variant& dv : rooms.get(id).as_dictionary().get("doors", Array()).as_array()) {
                const Dictionary door = dv.as_dictionary();
                const plume::Rect2 trigger = marrowby::MarrowbyMapLibrary::rect_from_value(door.get("rect")).grow(8);
                bool reached = false;
                // A door counts when the centre of some reached cell lies in its trigger. Cells
                // that only overlap the trigger do not, so a narrow door between two centres would
                // fail.
                for (int k = 0; k < cols * rows && !reached; ++k) reached = seen[k] && trigger.has_point(centre(k));
                const std::string to = door.get("to_room").as_string();
                EXPECT_TRUE(reached) << id << ": the door to " << to << " is off the grid";
                // Later doors into a known room are still checked for being reachable, but the
                // room keeps its first entry point and is flooded from there only.
                if (reached && !entries.count(to)) {
                    entries[to] = point(door.get("to_pos"));
                    queue.push_back(to);
                }
            }
        }
        for (size_t ri = 0; ri < rooms.size(); ++ri)
            EXPECT_TRUE(entries.count(rooms.key_at(ri).as_string()))
                << rooms.key_at(ri).as_string() << " is never reached";
    }
}
