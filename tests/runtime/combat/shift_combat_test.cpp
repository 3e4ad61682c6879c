// The booted program in a shift on the authored maps: threats attack a standing officer until the
// officer falls (into the revive trial or out of the run), and scripted kills pay by the tables.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/map_library.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Dictionary;
using plume::Vector2;

// Only the neighbours not in the build yet are pinned: the plain officer's multipliers, the
// difficulty row, the run's end and the upgrade choice. Spawning and the wave clock stay off so the
// scripted threats are the only ones.
class ShiftProbe : public marrowby::probe::RecordingRuntime {
public:
    std::vector<bool> ended_runs;
    int upgrades_opened = 0;

    MARROWBY_OP_content_incoming_damage_multiplier {
        (void)contributes_to_hit_chain;
        return 1.0;
    }
    MARROWBY_OP_content_status_duration_multiplier { return 1.0; }
    MARROWBY_OP_content_officer_move_multiplier { return 1.0; }
    MARROWBY_OP_fitness_action_speed_multiplier { return 1.0; }
    MARROWBY_OP_get_difficulty_def {
        for (const plume::Variant& row : difficulty_defs)
            if (row.as_dictionary().get("id", "").as_string() == selected_difficulty) return row.as_dictionary();
        return Dictionary();
    }
    MARROWBY_OP_end_run {
        ended_runs.push_back(victory);
        screen = "summary";
    }
    MARROWBY_OP_open_upgrade { ++upgrades_opened; }
    MARROWBY_OP_update_spawning { (void)delta; }
    // The officer stands unarmed: the threats must reach and hurt it.
    MARROWBY_OP_update_weapons { (void)delta; }
    MARROWBY_OP_update_patrol_wave_progression { (void)delta; }
};

HarnessOptions on_authored_maps() {
    HarnessOptions o;
    o.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    o.make_runtime = [] { return std::make_shared<ShiftProbe>(); };
    return o;
}

// The shift's start as the run start leaves it, on corvane_plaza's parking lot.
void start_shift(ShiftProbe& rt) {
    rt.screen = "game";
    rt.selected_game_mode = "standard";
    rt.selected_difficulty = "standard";
    rt.selected_map = "corvane_plaza";
    rt.current_room = "parking_lot";
    rt.player_pos = rt.map_lib->get_room_spawn("corvane_plaza", "parking_lot");
    rt.player_hp = rt.player_max_hp = 100.0;
    rt.elapsed = 75.0;
    rt.enemy_template_plain = true;  // no rare rolls: the attackers' numbers are the table's
}

Dictionary place(ShiftProbe& rt, const std::string& kind, Vector2 offset) {
    Dictionary e = rt.enemy_template(kind);
    e["pos"] = rt.player_pos + offset;
    rt.enemies.push_back(e);
    return e;
}

struct Fall {
    std::set<double> drops;  // every health loss seen in a frame
    int dazes = 0;
    bool daze_while_immune = false;
    int frames = 0;
};

// Frames until the officer falls (or `limit`), watching each frame's health loss and daze.
Fall attack_until_fall(Harness& h, ShiftProbe& rt, int limit) {
    Fall f;
    for (; f.frames < limit && rt.screen == "game" && !rt.revive_trial_pending; ++f.frames) {
        const double hp = rt.player_hp, dazed = rt.player_dazed_timer, immune = rt.player_daze_resist_timer;
        h.step();
        if (rt.player_hp < hp && !rt.revive_trial_pending && rt.screen == "game")
            f.drops.insert(std::round((hp - rt.player_hp) * 1000.0) / 1000.0);
        if (rt.player_dazed_timer > dazed) {
            ++f.dazes;
            if (immune > h.frame_delta()) f.daze_while_immune = true;
        }
    }
    return f;
}

TEST(ShiftCombat, AFallingOfficerClearsTheTrialArenaAndReturnsToTheSameShift) {
    Harness h(on_authored_maps());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<ShiftProbe>();
    start_shift(rt);
    rt.upgrade_levels["employee_month"] = 1;
    const Dictionary ghost = place(rt, "ghost", Vector2(0, -30));
    const Dictionary trespasser = place(rt, "trespasser", Vector2(30, 0));
    place(rt, "trespasser", Vector2(-30, 0));

    const Fall fall = attack_until_fall(h, rt, 60 * 60);
    ASSERT_TRUE(rt.revive_trial_pending) << "no fall after " << fall.frames << " frames";
    // Every loss is one touch at the table's damage: nothing stacks, nothing is scaled.
    const std::set<double> touches{ghost.get("damage").as_float(), trespasser.get("damage").as_float()};
    for (double d : fall.drops) EXPECT_TRUE(touches.count(d)) << "a frame lost " << d;
    EXPECT_GE(fall.dazes, 1);
    EXPECT_FALSE(fall.daze_while_immune);
    EXPECT_EQ(rt.player_hp, 1.0);
    const double fell_at = rt.elapsed;
    plume::Array shift_uids;
    for (const plume::Variant& e : rt.enemies) shift_uids.push_back(e.as_dictionary().get("uid"));

    h.step();  // the trial begins on the next frame
    ASSERT_TRUE(rt.revive_trial_active);
    EXPECT_EQ(rt.selected_map, "expedition_gauntlet");
    EXPECT_EQ(rt.current_room, "paranormal_trial");
    EXPECT_FALSE(rt.is_position_blocked(rt.player_pos, rt.player_radius));

    // Every trial threat is put down the frame after it appears; the real enemy pass removes it.
    int64_t spawned = 0;
    for (int frame = 0; frame < 60 * 20 && rt.revive_trial_active; ++frame) {
        for (const plume::Variant& v : rt.enemies) {
            Dictionary e = v.as_dictionary();
            if (e.get("hp").as_float() > 0.0) {
                EXPECT_FALSE(rt.is_position_blocked(e.get("pos").as_vector2(), 8.0)) << "a threat spawned in a wall";
                e["hp"] = 0.0;
                ++spawned;
            }
        }
        h.step();
    }
    ASSERT_FALSE(rt.revive_trial_active);
    EXPECT_EQ(rt.revive_trial_kills, spawned);
    EXPECT_EQ(spawned, 3 + 4 + 5);
    EXPECT_TRUE(rt.ended_runs.empty());

    EXPECT_EQ(rt.selected_map, "corvane_plaza");
    EXPECT_EQ(rt.current_room, "parking_lot");
    EXPECT_EQ(rt.elapsed, fell_at);
    plume::Array back_uids;
    for (const plume::Variant& e : rt.enemies) back_uids.push_back(e.as_dictionary().get("uid"));
    EXPECT_EQ(back_uids, shift_uids);
    EXPECT_EQ(rt.kills, 0);
    EXPECT_TRUE(rt.reports.empty());
    EXPECT_DOUBLE_EQ(rt.player_hp, 35.0);
}

TEST(ShiftCombat, WithoutTheReviveAFallEndsTheRunOnce) {
    Harness h(on_authored_maps());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<ShiftProbe>();
    start_shift(rt);
    for (int i = 0; i < 4; ++i) place(rt, "demon", Vector2(i % 2 ? 28 : -28, i < 2 ? 20 : -20));
    const Fall fall = attack_until_fall(h, rt, 60 * 60);
    EXPECT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.ended_runs, std::vector<bool>{false});
    EXPECT_LE(rt.player_hp, 0.0);
    EXPECT_FALSE(rt.revive_trial_pending || rt.revive_trial_active);
    h.step(30);
    EXPECT_EQ(rt.ended_runs.size(), 1u);
    (void)fall;
}

TEST(ShiftCombat, FiftyScriptedKillsPayWhatTheTablesSay) {
    Harness h(on_authored_maps());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<ShiftProbe>();
    start_shift(rt);
    rt.invuln = 1e9;  // the threats die where they stand; the officer is not the subject here
    rt.save_data["credits"] = 0;

    const char* kinds[] = {"trespasser", "skeleton", "ghost", "demon", "rat", "vampire", "trespasser", "skeleton"};
    int64_t want_credits = 0, want_xp = 0, want_bosses = 0, want_rares = 0;
    std::map<std::string, int64_t> want_kinds;
    for (int wave = 0; wave < 10; ++wave) {
        for (int i = 0; i < 5; ++i) {
            const int n = wave * 5 + i;
            const std::string kind = n % 17 == 16 ? "supervisor" : kinds[n % 8];
            Dictionary e = place(rt, kind, Vector2(float(i * 3 - 6), float(i % 2 * 4)));
            e["hp"] = 0.0;
            if (kind == "supervisor") e["boss"] = true;
            if (n % 7 == 3) e["incident_marked"] = true;
            if (n % 11 == 5) e["rare"] = true;
            const int64_t xp = e.get("xp").as_int();
            const bool boss = e.get("boss").as_bool();
            const int64_t count = boss ? 8 : xp >= 6 ? 2 : 1;
            want_xp += count * std::max<int64_t>(1, (xp + count - 1) / count);
            if (n % 7 == 3) want_credits += 8 + xp;
            if (n % 11 == 5) want_credits += 20 + 4 * xp, ++want_rares;
            want_bosses += boss;
            ++want_kinds[kind];
        }
        h.step();
    }
    h.step(2);

    EXPECT_TRUE(rt.enemies.empty());
    EXPECT_EQ(rt.kills, 50);
    for (const auto& [kind, n] : want_kinds) EXPECT_EQ(rt.run_kill_types.get(kind, 0).as_int(), n) << kind;
    EXPECT_EQ(rt.run_boss_kills, want_bosses);
    EXPECT_EQ(rt.run_rare_kills, want_rares);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), want_credits);
    EXPECT_EQ(rt.patrol_wave_kills, 50 - want_bosses);
    // Every report was filed: what the levels took plus what is left is the tables' experience.
    EXPECT_TRUE(rt.reports.empty());
    double threshold = 14.0, taken = 0.0;
    for (int64_t l = 1; l < rt.level; ++l) {
        taken += threshold;
        threshold = std::floor(threshold * 1.24 + 5.0);
    }
    EXPECT_EQ(rt.xp_next, threshold);
    EXPECT_DOUBLE_EQ(taken + rt.xp, double(want_xp));
    EXPECT_EQ(rt.upgrades_opened, rt.level - 1);
    EXPECT_GE(rt.level, 3);
}

}  // namespace
