// The five expedition maps against what the expedition's stage tables use: the rooms they name,
// the objects, hazards and door stages each stage needs, the beacon's fixed point, the secret room
// with its sealed door and seal; and every room reached on the navigation grid from the start room,
// the secret room once its seal opened it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grid_flood.hpp"
#include "game/expedition_content.hpp"
#include "game/map_library.hpp"
#include "runtime/runtime.hpp"
#include "plume/resources.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Two tests run over the same table of expected contents. The first walks each room's objects,
// hazards and doors, gathers counts, ids and door stages for the whole map, and compares them with
// the table after the last room. The second is a breadth-first walk over rooms, with a cell flood
// inside each to decide which doors can be reached. Both get their rooms through rooms_of, which
// also selects the map on the runtime, so it has to run before any room query on that runtime.
struct StageDoor {
    const char* room;  // the room the door leads into
    int64_t stage;
};

// One row of expectations for a map. The object counts are exact, while a type found in the map
// but not listed here is not compared with anything.
struct ExpeditionMap {
    const char* id;
    std::map<std::string, int> objects;  // type -> how many the stages use
    std::vector<StageDoor> doors;
};

// Built once on first use and shared by both tests through a const reference. A change to a map's
// objects or door stages needs the matching row changed too.
const std::vector<ExpeditionMap>& stage_tables() {
    static const std::vector<ExpeditionMap> s = {
        {"egyptian_tomb",
         {{"extraction", 1}, {"artifact", 1}, {"secret_seal", 1}, {"secret_cache", 1}},
         {{"pharaoh_chamber", 2}, {"anubis_sanctum", 3}}},
        {"sunken_ship",
         {{"extraction", 1}, {"artifact", 1}, {"oxygen", 4}, {"secret_seal", 1}, {"secret_cache", 1}},
         {{"whale_trench", 2}, {"poseidon_sanctum", 3}}},
        {"lunar_outpost",
         {{"extraction", 1},
          {"power_relay", 3},
          {"beacon", 1},
          {"nest_node", 3},
          {"oxygen", 2},
          {"secret_seal", 1},
          {"secret_cache", 1}},
         {{"alien_nest", 3}}},
        {"paranormal_archive",
         {{"extraction", 1},
          {"ecto_rift", 3},
          {"containment_console", 1},
          {"chew_dispenser", 1},
          {"secret_seal", 1},
          {"secret_cache", 1}},
         {{"containment_wing", 1}, {"roof_array", 2}}},
        {"expedition_gauntlet",
         {{"extraction", 1}, {"gauntlet_console", 1}},
         {{"tomb_trial", 1}, {"wreck_trial", 2}, {"lunar_trial", 3}, {"paranormal_trial", 4}}},
    };
    return s;
}

// The accepted hazard names. A hazard with no type reads as an empty string, which is not in the
// set, so it fails like a misspelt one.
const std::set<std::string> HAZARD_TYPES = {"current",  "quicksand", "crater", "curse",   "radiation",
                                            "fire_jet", "thermal",   "acid",   "electric"};

// Reads an [x, y] array. A missing coordinate becomes 0, so an object without a position is
// checked at (0, 0) rather than skipped.
Vector2 point(const Variant& v) {
    const Array a = v.as_array();
    return {float(a.get(0, 0.0).as_float()), float(a.get(1, 0.0).as_float())};
}

class expedition_maps : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource directory is set before the map library is created and asked for maps.
        const std::string res = std::string(MARROWBY_BUILD_DIR) + "/res";
        plume::set_resources_dir(res);
        rt = std::make_shared<marrowby::Runtime>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
    }
    // The directory is set through a free function, not held by the fixture, so it is reset after
    // each test.
    void TearDown() override { plume::set_resources_dir(""); }
    Dictionary rooms_of(const std::string& map) {
        // The blocking and grid queries made later pass a room id but no map, so the map is
        // selected here first.
        rt->selected_map = map;
        return rt->map_lib->get_map(map).get("rooms").dict().duplicate();
    }
    std::shared_ptr<marrowby::Runtime> rt;
    const marrowby::MarrowbyExpeditionContent content{};
};

TEST_F(expedition_maps, EveryMapHoldsWhatItsStagesUse) {
    for (const ExpeditionMap& m : stage_tables()) {
        SCOPED_TRACE(m.id);
        const Dictionary rooms = rooms_of(m.id);
        ASSERT_FALSE(rooms.empty());
        // Comes from the expedition content, not the map, so the seal and the sealed door are both
        // compared with an outside source. Empty means the map must have no secret room.
        const std::string secret_id = content.map_definition(m.id).get("secret_id", "").as_string();
        std::map<std::string, int> found;
        std::set<std::string> ids;
        // Keeps the highest stage among the doors into a room: doors asking for 2 and 3 give 3. A
        // room whose doors name no stage reads as 0 later.
        std::map<std::string, int64_t> door_stage;  // room -> stage of the doors leading in
        std::vector<std::string> secret_rooms, seal_rooms, sealed_door_rooms;
        std::string artifact_room;
        for (size_t ri = 0; ri < rooms.size(); ++ri) {
            const std::string room_id = rooms.key_at(ri).as_string();
            const Dictionary room = rooms.value_at(ri).as_dictionary();
            if (room.get("expedition_secret_room", false).as_bool()) secret_rooms.push_back(room_id);
            for (const Variant& ov : room.get("expedition_objects", Array()).as_array()) {
                const Dictionary o = ov.as_dictionary();
                const std::string type = o.get("type", "").as_string();
                const Vector2 at = point(o.get("pos", Array()));
                ++found[type];
                // These types must have ids unique across the whole map, not just within a room or
                // a type, because one set serves them all. Two objects lacking an id also collide,
                // on the empty string.
                if (type == "power_relay" || type == "nest_node" || type == "ecto_rift" || type == "secret_cache") {
                    EXPECT_TRUE(ids.insert(o.get("id", "").as_string()).second)
                        << "repeated id " << o.get("id", "").as_string();
                }
                if (type == "artifact") artifact_room = room_id;
                if (type == "beacon") {
                    EXPECT_EQ(room_id, "damaged_station");
                    EXPECT_EQ(at, Vector2(650, 350));
                }
                if (type == "secret_seal") {
                    EXPECT_EQ(o.get("secret_id", "").as_string(), secret_id);
                    seal_rooms.push_back(room_id);
                }
                // The officer can stand within reach of it (88), with room to spare.
                bool reachable = false;
                // Tries a 13 by 13 grid of offsets, 10 apart, and stops at the first open spot.
                // The farthest corner, (60, 60), is about 84.9 away, still under 88.
                for (int dx = -60; dx <= 60 && !reachable; dx += 10)
                    for (int dy = -60; dy <= 60 && !reachable; dy += 10)
                        reachable = !rt->is_position_blocked_in_room(at + Vector2(float(dx), float(dy)), 20, room_id);
                EXPECT_TRUE(reachable) << type << " in " << room_id << " stands out of reach";
            }
            for (const Variant& hv : room.get("expedition_hazards", Array()).as_array()) {
                const Dictionary hz = hv.as_dictionary();
                EXPECT_TRUE(HAZARD_TYPES.count(hz.get("type", "").as_string())) << room_id;
                EXPECT_TRUE(marrowby::RuntimeState::GAME_RECT.has_point(point(hz.get("pos", Array())))) << room_id;
                // A hazard without a radius counts as 50 and passes; only an explicit zero or
                // negative one fails.
                EXPECT_GT(hz.get("radius", 50).as_float(), 0.0) << room_id;
            }
            for (const Variant& dv : room.get("doors", Array()).as_array()) {
                const Dictionary d = dv.as_dictionary();
                const std::string to = d.get("to_room", "").as_string();
                if (d.has("min_expedition_stage"))
                    door_stage[to] = std::max(door_stage[to], d.get("min_expedition_stage").as_int());
                if (d.has("secret_id")) {
                    EXPECT_EQ(d.get("secret_id").as_string(), secret_id);
                    sealed_door_rooms.push_back(room_id);
                    EXPECT_TRUE(
                        rooms.get(to, Dictionary()).as_dictionary().get("expedition_secret_room", false).as_bool())
                        << "the sealed door of " << room_id << " leads elsewhere";
                }
            }
        }
        // A type absent from the map reads as 0 here, so it fails against its expected count
        // instead of being passed over.
        for (const auto& [type, count] : m.objects) EXPECT_EQ(found[type], count) << type;
        // Maps without an artifact skip this check.
        if (!artifact_room.empty()) {
            EXPECT_EQ(door_stage[artifact_room], 1) << "the way to the artifact";
        }
        for (const StageDoor& d : m.doors) EXPECT_EQ(door_stage[d.room], d.stage) << "doors into " << d.room;
        if (secret_id.empty()) {
            EXPECT_TRUE(secret_rooms.empty());
            EXPECT_TRUE(sealed_door_rooms.empty());
        } else {
            EXPECT_EQ(secret_rooms.size(), 1u);
            // An assert, so a wrong count ends the test here and the remaining maps are not looked
            // at. Past it, the comparison below also proves there is exactly one seal.
            ASSERT_EQ(sealed_door_rooms.size(), 1u);
            // The seal is worked beside the door it opens.
            EXPECT_EQ(seal_rooms, sealed_door_rooms);
        }
    }
}

TEST_F(expedition_maps, EveryRoomIsReachedOnTheNavigationGridFromTheStartRoom) {
    constexpr double NAV_RADIUS = 15.0;
    for (const ExpeditionMap& m : stage_tables()) {
        SCOPED_TRACE(m.id);
        const Dictionary rooms = rooms_of(m.id);
        const std::string start = rt->map_lib->get_start_room(m.id);
        // Rooms are marked when queued, not when flooded, so doors leading back and forth cannot
        // queue a room twice and the loop ends.
        std::set<std::string> reached_rooms{start};
        std::deque<std::pair<std::string, Vector2>> queue{{start, rt->map_lib->get_room_spawn(m.id, start)}};
        while (!queue.empty()) {
            const auto [room_id, entry] = queue.front();
            queue.pop_front();
            const Dictionary grid = rt->get_navigation_grid(room_id, NAV_RADIUS);
            const int cols = int(grid.get("cols").as_int()), rows = int(grid.get("rows").as_int());
            const double cell = grid.get("cell_size").as_float();
            const std::string walk = grid.get("walkable").as_string();
            const plume::Rect2 field = marrowby::RuntimeState::GAME_RECT;
            // Turns a cell index in row order into the middle of that cell. With 40 columns and
            // cells of 20, index 41 is column 1, row 1, so its centre lies 30 right of and 30
            // below the field's corner.
            auto centre = [&](int k) {
                return Vector2(float(field.position.x + (k % cols + 0.5) * cell),
                               float(field.position.y + (k / cols + 0.5) * cell));
            };
            // Flood from the walkable cell nearest the entry point.
            int first = -1;
            float best = 1e9f;
            // The bytes are tested as zero or non-zero. On equal distances the lower index stays.
            for (int k = 0; k < cols * rows; ++k)
                if (walk[size_t(k)] && centre(k).distance_to(entry) < best)
                    best = centre(k).distance_to(entry), first = k;
            // Must stop here when nothing is walkable, since the flood uses this index directly
            // and -1 would fall outside its array.
            ASSERT_GE(first, 0) << room_id << " has no walkable cell";
            // A point inside a square cell is at most about 0.71 of a cell from its centre, so
            // this limit leaves a little slack.
            EXPECT_LT(best, cell) << room_id << ": the entry point is off the grid";
            const std::vector<char> seen = content_test::flood_walkable(walk, cols, rows, first);
            // A door counts once a reached cell lies within a cell of its trigger; every lock is taken
            // as opened, the secret door included, as the stages and the seal open them.
            for (const Variant& dv : rooms.get(room_id).as_dictionary().get("doors", Array()).as_array()) {
                const Dictionary d = dv.as_dictionary();
                const plume::Rect2 trigger = marrowby::MarrowbyMapLibrary::rect_from_value(d.get("rect")).grow(8);
                bool near = false;
                for (int k = 0; k < cols * rows && !near; ++k) {
                    if (!seen[size_t(k)]) continue;
                    const Vector2 c = centre(k);
                    // Distance from the cell centre to the rectangle along one axis, 0 when
                    // between its edges. For a trigger from x 100 with width 40, a centre at 150
                    // gives max(-50, 0, 10) = 10.
                    const float dx =
                        std::max({trigger.position.x - c.x, 0.0f, c.x - trigger.position.x - trigger.size.x});
                    const float dy =
                        std::max({trigger.position.y - c.y, 0.0f, c.y - trigger.position.y - trigger.size.y});
                    near = std::hypot(dx, dy) <= cell;
                }
                const std::string to = d.get("to_room", "").as_string();
                EXPECT_TRUE(near) << "the door of " << room_id << " to " << to << " is off the walkable grid";
                // Each room is flooded once, from the landing point of the first reachable door
                // into it. A door that is not near leads nowhere here, so a room behind only such
                // doors stays unreached.
                if (near && reached_rooms.insert(to).second) queue.push_back({to, point(d.get("to_pos", Array()))});
            }
        }
        // Catches rooms that no reached door leads to, which the door checks above never visit.
        for (size_t ri = 0; ri < rooms.size(); ++ri)
            EXPECT_TRUE(reached_rooms.count(rooms.key_at(ri).as_string()))
                << rooms.key_at(ri).as_string() << " is never reached";
    }
}

}  // namespace
