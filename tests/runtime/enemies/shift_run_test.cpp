// A whole standard shift on "corvane_plaza" through the real frame of the game update, with every
// enemy killed through kill_enemy half a second after it appears.
#include <algorithm>
#include <iostream>

#include "runtime/enemies/enemy_probe.hpp"
#include "plume/resources.hpp"
#include "game/map_library.hpp"

using enemies_test::EnemyProbe;
using enemies_test::pt;
using enemies_test::QuietLog;

namespace {

class ShiftProbe : public EnemyProbe {
public:
    plume::Dictionary first_seen;  // uid -> elapsed when the enemy was first seen
    int blocked_entries = 0;
    MARROWBY_OP_update_enemies {
        (void)delta;
        for (bool removed = true; removed;) {
            removed = false;
            for (size_t i = 0; i < enemies.size(); ++i) {
                const plume::Dictionary e = enemies[i].as_dictionary();
                const plume::Variant uid = e.get("uid", -1);
                if (!first_seen.has(uid)) {
                    first_seen[uid] = elapsed;
                    // The assistant is set beside the manager without a test, by design.
                    if (e.get("type").as_string() != "qs_assistant" &&
                        (e.get("room").as_string() != current_room ||
                         is_position_blocked(e.get("pos").as_vector2(), 8.0)))
                        ++blocked_entries;
                }
                if (elapsed - first_seen.get(uid).as_float() >= 0.5) {
                    kill_enemy(static_cast<int64_t>(i));
                    removed = true;
                    break;
                }
            }
        }
    }
};

}  // namespace

TEST(ShiftRun, StandardShiftOnCorvanePlazaEndsWithTheFinalBoss) {
    QuietLog quiet;
    plume::set_resources_dir(MARROWBY_SOURCE_DIR);  // the authored maps
    ShiftProbe rt;
    rt.selected_map = "corvane_plaza";
    rt.current_room = "parking_lot";
    rt.real_world = true;
    ASSERT_FALSE(rt.map_lib->get_map("corvane_plaza").empty());
    rt.player_pos = rt.map_lib->get_room_spawn("corvane_plaza", "parking_lot");
    rt.patrol_wave_goal = rt.patrol_wave_goal_for(1);
    rt.spawn_timer = 0.8;

    const double dt = 1.0 / 60.0;
    for (int frame = 0; frame < 400 * 60 && rt.ended_runs.empty(); ++frame) rt.update_game(dt);
    plume::set_resources_dir("");
    // Every enemy entered the officer's room at a free spot.
    EXPECT_EQ(rt.blocked_entries, 0);
    EXPECT_GT(rt.first_seen.size(), 150u);

    std::cout << "shift timeline (" << rt.seen_floaters.size() << " notices, run clock at end "
              << plume::format_real(rt.elapsed) << " s):\n";
    ASSERT_EQ(rt.ended_runs, std::vector<bool>{true});
    std::vector<std::string> texts;
    for (const auto& f : rt.seen_floaters) {
        if (f.text.rfind("WAVE ", 0) == 0 || f.text.rfind("BOSS ", 0) == 0 ||
            f.text.find("ON SITE") != std::string::npos || f.text.find("UFO //") != std::string::npos ||
            f.text.find("CHECKPOINT") != std::string::npos || f.text.find("AREA CLEAR") != std::string::npos) {
            texts.push_back(f.text);
            std::cout << plume::fmt("  %6.1f s  %s", f.at, f.text) << "\n";
        }
    }

    // Waves in order, with their goals.
    int64_t next_wave = 2;
    for (const std::string& t : texts) {
        if (t.rfind("WAVE ", 0) != 0) continue;
        EXPECT_EQ(t, plume::fmt("WAVE %d // %d INCIDENTS", next_wave, rt.patrol_wave_goal_for(next_wave)));
        ++next_wave;
    }
    // Bosses after waves 3 and 6, then the final boss on the first wave to close after 180 s.
    auto index_of = [&](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) - texts.begin();
    };
    EXPECT_LT(index_of("WAVE 3 // 16 INCIDENTS"), index_of("BOSS 1 // PROPERTY MANAGER Q"));
    EXPECT_LT(index_of("BOSS 1 // PROPERTY MANAGER Q"), index_of("WAVE 4 // 19 INCIDENTS"));
    EXPECT_LT(index_of("WAVE 6 // 25 INCIDENTS"), index_of("BOSS 2 // UNAUTHORIZED UFO"));
    EXPECT_LT(index_of("UNAUTHORIZED UFO // BARGAIN CENTER PARKING LOT"), static_cast<long>(texts.size()));
    EXPECT_LT(index_of("CHECKPOINT SECURED // WAVE 4"), static_cast<long>(texts.size()));
    EXPECT_LT(index_of("CHECKPOINT SECURED // WAVE 7"), static_cast<long>(texts.size()));
    EXPECT_EQ(rt.patrol_wave_phase, "complete");
    EXPECT_TRUE(rt.patrol_wave_completion_armed);
    EXPECT_GE(rt.patrol_wave_boss_cycle, 3);
    EXPECT_GE(rt.elapsed, 180.0);
    EXPECT_EQ(texts.back().rfind("BOSS ", 0) == 0 || texts.back().find("ON SITE") != std::string::npos ||
                  texts.back().find("UFO //") != std::string::npos,
              true)
        << texts.back();
}
