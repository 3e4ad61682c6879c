// A standard shift driven through the real program's frame: the runtime booted by the harness,
// the shift's state set up directly, the officer's weapons standing in as one area hit every
// 0.2 s through the real outgoing damage. The clock holds at the shift's end while the final
// boss stands, and the run is scored from its own counters when the boss falls.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/combat/combat_probe.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;

class ShiftProbe : public combat_test::CombatProbe {
public:
    bool hold_fire_on_final_boss = true;
    double fire_timer = 0.0;
    std::vector<bool> ended_runs;
    plume::Dictionary performance;

    bool final_boss_standing() const { return patrol_wave_completion_armed && patrol_wave_phase == "boss"; }

    // Every threat of the room takes a hit, as a sweeping weapon would deal it.
    MARROWBY_OP_update_weapons {
        fire_timer -= delta;
        if (fire_timer > 0.0 || (hold_fire_on_final_boss && final_boss_standing())) return;
        fire_timer = 0.2;
        for (size_t i = 0; i < enemies.size(); ++i)
            if (enemies[i].as_dictionary().get("room").as_string() == current_room)
                deal_enemy_damage(static_cast<int64_t>(i), 60.0 * damage_mult);
    }
    // The kill's counters and its hooks into the waves.
    MARROWBY_OP_kill_enemy {
        if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
        const plume::Dictionary e = enemies[static_cast<size_t>(index)].as_dictionary();
        enemies.remove_at(static_cast<size_t>(index));
        kills += 1;
        const std::string kind = e.get("type").as_string();
        run_kill_types[kind] = run_kill_types.get(kind, 0).as_int() + 1;
        const bool boss = e.get("boss", false).as_bool();
        if (boss) run_boss_kills += 1;
        if (e.get("rare", false).as_bool()) run_rare_kills += 1;
        const bool primary = boss && !e.get("boss_support", false).as_bool() && kind != "qs_assistant";
        if (primary && patrol_wave_phase == "boss") patrol_wave_on_boss_defeated();
        else if (!boss && patrol_wave_phase == "wave") patrol_wave_kills += 1;
    }
    // The officer stands through the shift untouched: harm has its own tests, and a fall would end
    // the shift before the clock is seen holding.
    MARROWBY_OP_hurt_player {
        (void)amount, (void)source, (void)allow_dodge, (void)contributes_to_hit_chain;
        return false;
    }
    // The run end's share of scoring.
    MARROWBY_OP_end_run {
        if (screen != "game") return;
        ended_runs.push_back(victory);
        if (victory) record_difficulty_clear(selected_difficulty);
        performance = finalize_global_run_performance(
            victory, is_endless_game_mode() ? elapsed : std::min(elapsed, shift_length));
        screen = "summary";
    }
};

TEST(StandardShift, ClockHoldsAtTheEndUntilTheFinalBossFallsAndTheRunIsRated) {
    plume::LogCapture quiet;  // the layers still missing say so every frame
    HarnessOptions options;
    options.make_runtime = [] { return std::make_shared<ShiftProbe>(); };
    Harness h(options);
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<ShiftProbe>();

    // The shift as a run start would leave it.
    rt.selected_game_mode = "standard";
    rt.selected_difficulty = "standard";
    rt.selected_map = "corvane_plaza";
    rt.selected_shift_start_hour = 22;
    rt.current_room = "parking_lot";
    rt.set_loadout("pistol", "taser");
    rt.shift_length = rt.get_game_mode_def().get("duration").as_float();
    rt.elapsed = 0.0;
    rt.player_pos = plume::Vector2(640, 430);
    rt.player_max_hp = 110;
    rt.player_hp = 110;
    rt.patrol_wave_index = 1;
    rt.patrol_wave_phase = "wave";
    rt.patrol_wave_goal = rt.patrol_wave_goal_for(1);
    rt.spawn_timer = 0.8;
    rt.save_data["stats"] = plume::Dictionary{{"performance_points", 10}};
    rt.screen = "game";
    ASSERT_DOUBLE_EQ(rt.shift_length, 180.0);

    // Past the shift's end to the final boss, then well past the clock's hold.
    double simulated = 0.0;
    while (simulated < 420.0 && !rt.final_boss_standing() && rt.ended_runs.empty())
        simulated += h.step_undrawn(60) * h.frame_delta();
    ASSERT_TRUE(rt.final_boss_standing());
    EXPECT_GE(rt.elapsed, 180.0);
    while (simulated < 330.0) {
        simulated += h.step_undrawn(60) * h.frame_delta();
        EXPECT_LE(rt.elapsed, 300.0);
        EXPECT_DOUBLE_EQ(rt.get_current_hour_float(), 4.0);
        EXPECT_EQ(rt.format_clock_hour(rt.get_current_hour_float()), "4:00 AM");
    }
    EXPECT_DOUBLE_EQ(rt.elapsed, 300.0);
    ASSERT_TRUE(rt.ended_runs.empty());

    // The final boss falls to the same hits.
    rt.hold_fire_on_final_boss = false;
    for (int second = 0; second < 120 && rt.ended_runs.empty(); ++second) h.step_undrawn(60);
    ASSERT_EQ(rt.ended_runs, std::vector<bool>{true});
    EXPECT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.patrol_wave_phase, "complete");

    // Rated from the run's own counters: the clock counted 180 s, full health, no damage taken.
    ASSERT_GE(rt.run_boss_kills, 3);
    const double expected = 42.0 * rt.kills + 320.0 * rt.run_boss_kills + 70.0 * rt.run_rare_kills +
                            85.0 * (rt.level - 1) + 1.8 * 180 + 1800 + 450;
    const int64_t score = rt.performance.get("score").as_int();
    EXPECT_EQ(score, static_cast<int64_t>(std::round(expected)));
    EXPECT_EQ(rt.performance.get("rating").as_string(), rt.global_rating_for_score(score));
    EXPECT_EQ(rt.performance.get("points").as_int(), std::min<int64_t>(600, std::llround(score / 18.0)));
    EXPECT_EQ(rt.performance.get("calling_card").as_string(), "It must die.");
    const plume::Dictionary stats = rt.save_data.get("stats").as_dictionary();
    EXPECT_EQ(stats.get("performance_points").as_int(), 10 + rt.performance.get("points").as_int());
    EXPECT_EQ(stats.get("best_run_score").as_int(), score);
    EXPECT_TRUE(rt.save_data.get("difficulty_clears").as_array().has("standard"));
    EXPECT_TRUE(rt.floater("DIFFICULTY UNLOCKED // HARD // UNDERSTAFFED"));
    // Every hit went through the damage numbers.
    size_t numbers = 0;
    for (const auto& f : rt.floaters) numbers += !f.center && !f.text.empty() && std::isdigit(f.text[0]) ? 1 : 0;
    EXPECT_GT(numbers, static_cast<size_t>(rt.kills));
}

}  // namespace
