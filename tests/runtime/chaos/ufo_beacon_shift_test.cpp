// The UFO beacon in a booted program on an authored map: each abduction lands the officer on a
// free spot of another room.
#include <gtest/gtest.h>

#include "game/map_library.hpp"
#include "plume/log.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;

// Boots the whole program, equips the beacon and drives its update by hand through a hundred
// abductions, checking after each move that the officer stands unblocked in a different room. One
// last abduction then runs through the normal frame loop. The map must be chosen before the room,
// and the room before the spawn point, since each lookup uses the one before.
TEST(UfoBeaconShift, HundredAbductionsLandFreeInAnotherRoom) {
    plume::LogCapture quiet;
    HarnessOptions options;
    options.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    options.seed = 21;
    Harness h(options);
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    rt.screen = "game";
    rt.selected_game_mode = "standard";
    rt.selected_map = "corvane_plaza";
    rt.save_data["loadout"] = plume::Dictionary{{"left", "pistol"}, {"right", "baton"}, {"special", "ufo_beacon"}};
    rt.current_room = rt.map_lib->get_start_room(rt.selected_map);
    rt.player_pos = rt.map_lib->get_room_spawn(rt.selected_map, rt.current_room);
    ASSERT_TRUE(rt.has_special_equipment("ufo_beacon"));
    ASSERT_TRUE(rt.can_ufo_beacon_relocate());

    std::set<std::string> rooms_reached;
    for (int n = 0; n < 100; ++n) {
        SCOPED_TRACE(n);
        const std::string from = rt.current_room;
        // An expired cycle timer makes the very next update start an abduction, so the test need
        // not wait out the cycle.
        rt.ufo_cycle_timer = 0.0;
        rt.update_ufo_beacon(h.frame_delta());
        // This must stop the test on failure, because the loop below waits for a move that would
        // not come if no abduction had begun.
        ASSERT_GT(rt.ufo_abduction_fx, 0.0);
        while (!rt.ufo_abduction_moved) rt.update_ufo_beacon(h.frame_delta());
        EXPECT_NE(rt.current_room, from);
        EXPECT_FALSE(rt.is_position_blocked_in_room(rt.player_pos, rt.player_radius, rt.current_room))
            << rt.current_room << " " << rt.player_pos.x << "," << rt.player_pos.y;
        rooms_reached.insert(rt.current_room);
        while (rt.ufo_abduction_fx > 0.0) rt.update_ufo_beacon(h.frame_delta());
    }
    // Over the hundred trips every room of the map must turn up, including the starting one.
    EXPECT_EQ(rooms_reached.size(), rt.map_lib->get_map(rt.selected_map).get("rooms").dict().size());
    EXPECT_EQ(rt.save_data["stats"].as_dictionary().get("ufo_abductions").as_int(), 100);

    // Then the real frame carries one more through the game update.
    const std::string from = rt.current_room;
    rt.ufo_cycle_timer = 0.0;
    h.step_seconds(1.0);
    EXPECT_NE(rt.current_room, from);
}

}  // namespace
