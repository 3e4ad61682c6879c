// A room of twenty chasing threats cleared through the real program: the harness boots the runtime,
// the officer walks only by injected keys, and the hand items act on their own timers, for one
// loadout of each weapon class.
#include <gtest/gtest.h>

#include <set>

#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "game/map_library.hpp"
#include "runtime/combat/hand_items_probe.hpp"
#include "support/harness.hpp"

namespace {

using combat_test::Dictionary;
using combat_test::HandProbe;
using combat_test::Vector2;
using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;

// The frame's spawner and waves stay quiet so the room holds exactly the twenty placed threats.
struct RoomProbe : HandProbe {
    MARROWBY_OP_update_spawning { (void)delta; }
    MARROWBY_OP_update_patrol_wave_progression { (void)delta; }
};

TEST(ClearRoom, KeysAloneAndEachWeaponClassClearTwentyThreats) {
    plume::LogCapture quiet;  // the layers still missing say so every frame
    const char* loadouts[][2] = {
        {"medieval_sword", "baton"}, {"pistol", "uzi"}, {"grenade", "dynamite"}, {"wizard_focus", "wizard_focus"}};
    for (const auto& hands : loadouts) {
        SCOPED_TRACE(std::string(hands[0]) + "+" + hands[1]);
        HarnessOptions options;
        options.resources_dir = MARROWBY_SOURCE_DIR;  // the authored maps
        options.make_runtime = [] { return std::make_shared<RoomProbe>(); };
        Harness h(options);
        ASSERT_TRUE(h.boot());
        auto& rt = h.runtime_as<RoomProbe>();
        const bool melee = rt.is_melee_weapon(hands[0]);

        rt.selected_game_mode = "standard";
        rt.selected_map = "corvane_plaza";
        rt.current_room = "parking_lot";
        rt.shift_length = 600;
        rt.player_pos = rt.map_lib->get_room_spawn("corvane_plaza", "parking_lot");
        rt.set_loadout(hands[0], hands[1]);
        rt.enemies.clear();
        for (int k = 0; k < 20; ++k) {
            const Vector2 spot(150 + (k * 211) % 1000, 400 + (k * 53) % 220);  // the open lot below the hedges
            rt.enemies.append(Dictionary{{"uid", rt.next_enemy_uid++},
                                         {"type", "trespasser"},
                                         {"room", "parking_lot"},
                                         {"pos", rt.find_safe_room_position("parking_lot", spot, 16.0)},
                                         {"hp", 45.0},
                                         {"max_hp", 45.0},
                                         {"radius", 16.0},
                                         {"speed", 70.0},
                                         {"damage", 6.0},
                                         {"xp", 2}});
        }
        rt.door_cooldown = 1e9;  // the fight stays in this room
        rt.screen = "game";

        // The player heads for the nearest threat by the arrow keys; the weapons do the rest.
        std::set<plume::Key> held;
        auto hold_only = [&](const std::set<plume::Key>& want) {
            for (plume::Key k : held)
                if (!want.contains(k)) h.release_key(k);
            for (plume::Key k : want)
                if (!held.contains(k)) h.press_key(k);
            held = want;
        };
        int steps = 0;
        for (; steps < 120 * 4 && !rt.enemies.empty(); ++steps) {
            Vector2 to = rt.get_nearest_enemy(rt.player_pos, 1e5).get("pos").as_vector2() - rt.player_pos;
            // Close in with a blade; with anything else keep a few steps off, as a player kites.
            if (!melee && to.length() < 140) to = to.length() < 1 ? Vector2(-100, 0) : to.normalized() * -100.0f;
            if (!melee && to.length() >= 140 && to.length() < 220) to = Vector2();
            std::set<plume::Key> want;
            if (to.x > 20) want.insert(plume::Key::Right);
            if (to.x < -20) want.insert(plume::Key::Left);
            if (to.y > 20) want.insert(plume::Key::Down);
            if (to.y < -20) want.insert(plume::Key::Up);
            hold_only(want);
            h.step(15);
        }
        hold_only({});
        const int seconds = steps / 4;
        std::string left;
        for (const auto& e : rt.enemies)
            left += e.as_dictionary().get("pos").as_string() + " hp " + e.as_dictionary().get("hp").as_string() + "; ";
        EXPECT_TRUE(rt.enemies.empty()) << rt.enemies.size() << " left after " << seconds << " s: " << left
                                        << " officer at " << plume::Variant(rt.player_pos).as_string();
        EXPECT_EQ(rt.kills, 20);
        EXPECT_FALSE(rt.actions.empty());
    }
}

}  // namespace
