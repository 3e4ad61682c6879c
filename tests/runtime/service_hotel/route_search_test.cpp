// The route search between rooms: the first door of a shortest walk, found in queue and list
// order, never through a locked door, and nothing for the room itself or an unreachable one.
#include <gtest/gtest.h>

#include "game/map_library.hpp"
#include "plume/json.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/harness.hpp"

namespace {

using plume::Dictionary;

// lobby -> hall -> vault; lobby -> side -> vault too (same length, listed second); lobby -> cage
// only through a locked door; the vault leads back to the lobby only.
const char* const ROUTES = R"({"start_room": "lobby", "rooms": {
  "lobby": {"doors": [{"to_room": "hall", "rect": [1204, 300, 38, 100]},
                      {"to_room": "side", "rect": [600, 640, 100, 40]},
                      {"to_room": "cage", "access": "locked", "rect": [38, 300, 38, 100]},
                      "not a door", {"to_room": "", "rect": [600, 100, 100, 40]}]},
  "hall": {"doors": [{"to_room": "lobby", "rect": [38, 300, 38, 100]}, {"to_room": "vault", "rect": [1204, 300, 38, 100]}]},
  "side": {"doors": [{"to_room": "vault", "rect": [1204, 500, 38, 100]}]},
  "vault": {"doors": [{"to_room": "lobby", "rect": [38, 300, 38, 100]}]},
  "cage": {"doors": [{"to_room": "lobby", "rect": [1204, 300, 38, 100]}]}}})";

TEST(RouteSearch, TheFirstDoorOfTheFirstShortestRouteAndNothingWithoutOne) {
    marrowby::testing::Harness h;
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    rt.map_lib->inject_map_for_tests("route_fixture", plume::json_parse_value(ROUTES).as_dictionary());
    rt.selected_map = "route_fixture";

    struct Case {
        const char* from;
        const char* to;
        const char* via;  // the door's "to_room"; "" for no route
    };
    const Case cases[] = {
        {"lobby", "hall", "hall"}, {"lobby", "vault", "hall"},  // hall is listed before side
        {"side", "hall", "vault"}, {"vault", "side", "lobby"}, {"lobby", "lobby", ""},
        {"lobby", "cage", ""},     {"lobby", "nowhere", ""},   {"cage", "vault", "lobby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const Dictionary door = rt.first_door_toward_room(c.from, c.to);
        EXPECT_EQ(door.get("to_room", "").as_string(), c.via);
        EXPECT_EQ(door.empty(), *c.via == '\0');
    }
    // The room's own door record, rectangle and all.
    const Dictionary door = rt.first_door_toward_room("side", "lobby");
    EXPECT_EQ(door.get("rect").as_array().size(), 4u);
}

TEST(RouteSearch, BothStoryMapsReachEveryObjectiveRoomFromTheirStartRooms) {
    marrowby::testing::Harness h({.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res"});
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    for (const char* map : {"story_city_01", "vavezira_corvane"}) {
        rt.selected_map = map;
        rt.story_level_id = std::string(map) == "vavezira_corvane" ? "story_level_2" : "story_level_1";
        const std::string start = rt.map_lib->get_start_room(map);
        for (const plume::Variant& o : rt.current_story_objectives()) {
            const std::string room = o.as_dictionary().get("room", "").as_string();
            if (room == start) continue;
            EXPECT_FALSE(rt.first_door_toward_room(start, room).empty()) << map << ": " << room;
        }
    }
}

}  // namespace
