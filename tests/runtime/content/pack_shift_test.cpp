// A shift on each of the content pack's maps, driven through the real program's frame on the
// forged maps: a test hook stands in for the officer's weapons and kills every ordinary threat of
// the room, until the waves bring the boss the pack names for that map.
#include <gtest/gtest.h>

#include "game/content_megapack.hpp"
#include "game/map_library.hpp"
#include "plume/log.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;

class PackShiftProbe : public marrowby::probe::RecordingRuntime {
public:
    int64_t ordinary_kills = 0;
    std::set<std::string> kinds_seen;

    // Every ordinary threat of the room falls; bosses are left standing to be found.
    MARROWBY_OP_update_weapons {
        (void)delta;
        for (const plume::Variant& v : enemies) {
            plume::Dictionary e = v.as_dictionary();
            kinds_seen.insert(e.get("type").as_string());
            if (e.get("room").as_string() == current_room && !e.get("boss", false).as_bool()) e.set("hp", 0.0);
        }
    }
    MARROWBY_OP_kill_enemy {
        if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
        const plume::Dictionary e = enemies[static_cast<size_t>(index)].as_dictionary();
        enemies.remove_at(static_cast<size_t>(index));
        kills += 1;
        ++ordinary_kills;
        if (!e.get("boss", false).as_bool() && patrol_wave_phase == "wave") patrol_wave_kills += 1;
    }
    plume::Dictionary boss() const {
        for (const plume::Variant& v : enemies)
            if (v.as_dictionary().get("boss", false).as_bool()) return v.as_dictionary();
        return {};
    }
};

class PackShift : public ::testing::TestWithParam<std::string> {};

TEST_P(PackShift, TheMapBringsItsOwnFinalBoss) {
    const std::string map = GetParam();
    {
        plume::LogCapture quiet;  // the layers still missing say so every frame
        HarnessOptions options;
        options.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
        options.make_runtime = [] { return std::make_shared<PackShiftProbe>(); };
        Harness h(options);
        ASSERT_TRUE(h.boot());
        auto& rt = h.runtime_as<PackShiftProbe>();
        // The pack's rows were registered at boot: the map is one the selection can offer.
        ASSERT_FALSE(rt.content_megapack->map_definition(map).empty());
        bool listed = false;
        for (const plume::Variant& row : rt.map_defs)
            listed = listed || row.as_dictionary().get("id").as_string() == map;
        EXPECT_TRUE(listed);

        // The shift as a run start would leave it, in the map's start room.
        rt.selected_game_mode = "standard";
        rt.selected_difficulty = "standard";
        rt.selected_map = map;
        rt.selected_shift_start_hour = 22;
        rt.current_room = rt.map_lib->get_start_room(map);
        rt.player_pos = rt.map_lib->get_room_spawn(map, rt.current_room);
        rt.save_data["loadout"] =
            plume::Dictionary{{"left", "pistol"}, {"right", "baton"}, {"special", "incident_beacon"}};
        rt.shift_length = rt.get_game_mode_def().get("duration").as_float();
        rt.elapsed = 0.0;
        rt.player_max_hp = 110;
        rt.player_hp = 110;
        rt.patrol_wave_index = 1;
        rt.patrol_wave_phase = "wave";
        rt.patrol_wave_goal = rt.patrol_wave_goal_for(1);
        rt.spawn_timer = 0.8;
        rt.content_equipment_cooldown = 1.2;
        rt.screen = "game";

        double simulated = 0.0;
        while (simulated < 240.0 && rt.boss().empty()) simulated += h.step(30) * h.frame_delta();
        const plume::Dictionary boss = rt.boss();
        ASSERT_FALSE(boss.empty()) << "no boss after " << simulated << " s and " << rt.ordinary_kills << " kills";
        EXPECT_EQ(boss.get("type").as_string(), rt.content_megapack->final_boss(map));
        EXPECT_EQ(boss.get("room").as_string(), rt.current_room);
        EXPECT_DOUBLE_EQ(boss.get("max_hp").as_float(), boss.get("hp").as_float());
        EXPECT_EQ(boss.get("content_boss_phase", 1).as_int(), 1);
        EXPECT_GE(rt.ordinary_kills, rt.patrol_wave_goal_for(1));
        // The map's own pool spawned the wave, and the worn beacon pulsed on the way.
        for (const std::string& kind : rt.kinds_seen) {
            if (kind == boss.get("type").as_string()) continue;
            EXPECT_TRUE(rt.content_megapack->normal_enemy_pool(map).has(kind) ||
                        rt.content_megapack->is_content_enemy(kind))
                << kind;
        }
        EXPECT_GT(rt.sound_count("radio@-11"), 0);
        for (const char* op : {"update_content_equipment", "update_mime_walls", "update_content_enemy_abilities",
                               "register_content_megapack"})
            EXPECT_EQ(quiet.count_err(std::string("Marrowby runtime override missing: ") + op), 0u) << op;
    }
}

// One case per map, so the three shifts run side by side.
INSTANTIATE_TEST_SUITE_P(maps, PackShift, ::testing::Values("overtime_annex", "containment_annex", "blacksite_nine"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
