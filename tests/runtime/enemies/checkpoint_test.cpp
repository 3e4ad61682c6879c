/*
 * Checks the life of a standard shift's checkpoint: it is secured when a non-final wave boss dies,
 * offered when the officer falls, and then either resumed or declined. Most tests reach it through
 * defeat_wave_three_boss, which drives the wave state to the boss and kills it, so whatever the
 * record should hold is set before that call. The offer has to come before a resume or an abandon,
 * since both do nothing without an open prompt. Either one uses the record up.
 */
#include "runtime/enemies/enemy_probe.hpp"

using enemies_test::EnemyProbe;
using enemies_test::QuietLog;

namespace {

// A standard shift at the end of wave 3 with its boss just killed.
void defeat_wave_three_boss(EnemyProbe& rt) {
    // Meeting the goal by hand and stepping with zero time moves the wave to its boss phase
    // without any play. The ASSERT leaves only this helper; the calling test carries on after it.
    rt.patrol_wave_index = 3;
    rt.patrol_wave_goal = rt.patrol_wave_goal_for(3);
    rt.patrol_wave_kills = rt.patrol_wave_goal;
    rt.update_patrol_wave_progression(0.0);
    ASSERT_EQ(rt.patrol_wave_phase, "boss");
    // The boss is found by type, since its index is not fixed. The loop stops right after the
    // kill, because the kill may change the list it walks.
    for (size_t i = 0; i < rt.enemies.size(); ++i) {
        if (rt.enemy(i).get("type").as_string() == "property_manager_q") {
            rt.kill_enemy(static_cast<int64_t>(i));
            break;
        }
    }
}

}  // namespace

TEST(StandardCheckpoint, SecuredAtANonFinalBossDefeat) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.elapsed = 95.0;
    rt.kills = 41;
    rt.level = 4;
    rt.player_max_hp = 130.0;
    rt.player_pos = plume::Vector2(320, 330);
    rt.upgrade_levels["speed"] = 2;
    rt.save_data["credits"] = 750;
    rt.reports.push_back(plume::Dictionary{{"xp", 3}});
    defeat_wave_three_boss(rt);

    // No update runs between the kill and this check, so the kill itself starts the intermission
    // and writes the record.
    EXPECT_EQ(rt.patrol_wave_phase, "intermission");
    const plume::Dictionary cp = rt.standard_checkpoint;
    ASSERT_FALSE(cp.empty());
    // The record names the wave to play next, 3 + 1, not the one just finished.
    EXPECT_EQ(cp.get("wave").as_int(), 4);
    EXPECT_EQ(cp.get("boss_cycle").as_int(), 1);
    EXPECT_DOUBLE_EQ(cp.get("elapsed").as_float(), 95.0);
    EXPECT_EQ(cp.get("credits").as_int(), 750);
    // as_int alone could hide a number that had become a float on its way into the record, so the
    // stored type is checked too.
    EXPECT_TRUE(cp.get("credits").is_int());
    EXPECT_EQ(cp.get("player_pos").as_vector2(), plume::Vector2(320, 330));
    // Deep copies: later play does not reach into the record.
    rt.upgrade_levels["speed"] = 5;
    rt.reports.clear();
    EXPECT_EQ(cp.get("upgrade_levels").as_dictionary().get("speed").as_int(), 2);
    EXPECT_EQ(cp.get("reports").as_array().size(), 1u);
    EXPECT_TRUE(rt.saw_floater("CHECKPOINT SECURED // WAVE 4"));
    EXPECT_EQ(rt.sounds.back(), "radio -14");
}

TEST(StandardCheckpoint, OnlyInASoloStandardShift) {
    QuietLog quiet;
    for (const char* mode : {"endless", "postal", "unsecured"}) {
        EnemyProbe rt;
        rt.selected_game_mode = mode;
        defeat_wave_three_boss(rt);
        EXPECT_TRUE(rt.standard_checkpoint.empty()) << mode;
        EXPECT_FALSE(rt.offer_standard_checkpoint_return()) << mode;
    }
    // The record is secured solo and the flag raised afterwards, so the offer must look at
    // multiplayer itself and not rely on the record being absent.
    EnemyProbe shared;
    defeat_wave_three_boss(shared);
    ASSERT_FALSE(shared.standard_checkpoint.empty());
    shared.mp_game_active = true;
    EXPECT_FALSE(shared.offer_standard_checkpoint_return());
}

TEST(StandardCheckpoint, ResumeGivesTheNextWaveAt72PercentAndIsUsedOnce) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.elapsed = 95.0;
    rt.kills = 41;
    rt.player_max_hp = 130.0;
    rt.save_data["credits"] = 750;
    rt.put_map("test_map", plume::Dictionary{{"rooms", plume::Dictionary{{"lobby", plume::Dictionary{}}}}});
    defeat_wave_three_boss(rt);
    rt.current_room = "lobby";
    const int64_t kills_at_checkpoint = rt.kills;  // the boss's kill included

    // Later play: more time, kills, credits, boosts and enemies.
    rt.elapsed = 150.0;
    rt.kills = 80;
    rt.save_data["credits"] = 900;
    rt.coffee_boost_timer = 5.0;
    rt.player_status_effects["poison"] = plume::Dictionary{{"time", 2.0}};
    rt.current_room = "back_office";
    rt.enemies.push_back(plume::Dictionary{{"type", "rat"}});
    // A stale boss uid from the play that is thrown away; the resume must reset it to -1, or the
    // state would point at a boss that is no longer there.
    rt.property_manager_q_uid = 9;

    // The offer only opens the prompt: it pauses the game and leaves the officer at zero health
    // until a choice is made.
    ASSERT_TRUE(rt.offer_standard_checkpoint_return());
    EXPECT_TRUE(rt.checkpoint_resume_prompt);
    EXPECT_TRUE(rt.game_paused);
    EXPECT_DOUBLE_EQ(rt.player_hp, 0.0);

    rt.resume_standard_checkpoint();
    EXPECT_FALSE(rt.checkpoint_resume_prompt);
    EXPECT_FALSE(rt.game_paused);
    EXPECT_TRUE(rt.standard_checkpoint.empty());
    EXPECT_EQ(rt.patrol_wave_index, 4);
    EXPECT_EQ(rt.patrol_wave_phase, "wave");
    EXPECT_EQ(rt.patrol_wave_kills, 0);
    EXPECT_EQ(rt.patrol_wave_goal, 19);
    EXPECT_EQ(rt.patrol_wave_boss_cycle, 1);
    EXPECT_DOUBLE_EQ(rt.spawn_timer, 0.9);
    // 72% of the maximum of 130, so 93.6, whatever the health was when the boss died.
    EXPECT_DOUBLE_EQ(rt.player_hp, 130.0 * 0.72);
    EXPECT_DOUBLE_EQ(rt.invuln, 2.0);
    // Time, kills and credits all go back to the record: 150 to 95, 80 to the count after the
    // boss, 900 to 750.
    EXPECT_DOUBLE_EQ(rt.elapsed, 95.0);
    EXPECT_EQ(rt.kills, kills_at_checkpoint);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 750);
    EXPECT_EQ(rt.current_room, "lobby");
    EXPECT_TRUE(rt.enemies.empty());
    EXPECT_EQ(rt.property_manager_q_uid, -1);
    EXPECT_DOUBLE_EQ(rt.coffee_boost_timer, 0.0);
    EXPECT_TRUE(rt.player_status_effects.empty());
    // The clock text is rebuilt from the restored time, not left over from 150.
    EXPECT_EQ(rt.shift_clock_text, "T95");
    EXPECT_EQ(rt.saves, 1);
    EXPECT_TRUE(rt.saw_floater("CHECKPOINT RETURN // WAVE 4"));
    EXPECT_TRUE(rt.saw_floater("72% HP // CHECKPOINT CONSUMED"));
    EXPECT_EQ(rt.floaters.size(), 0u);  // the world's own floaters were emptied (ours are faked)

    // A second death before the next boss falls: no offer, the caller ends the run.
    EXPECT_FALSE(rt.offer_standard_checkpoint_return());
    rt.resume_standard_checkpoint();  // no prompt: nothing happens
    // Still the one save of the first resume, so the second call stopped before doing any work.
    EXPECT_EQ(rt.saves, 1);
}

TEST(StandardCheckpoint, ReturnFromTheFinalBossClearsTheCompletion) {
    QuietLog quiet;
    EnemyProbe rt;
    defeat_wave_three_boss(rt);  // checkpoint for wave 4
    // Four seconds outlast the intermission, so wave 4 is running before its goal is filled below.
    rt.update_patrol_wave_progression(4.0);
    // The shift runs out in wave 4: its end calls the final boss, which secures nothing.
    rt.elapsed = 185.0;
    rt.patrol_wave_kills = rt.patrol_wave_goal;
    rt.update_patrol_wave_progression(0.0);
    ASSERT_EQ(rt.patrol_wave_phase, "boss");
    ASSERT_TRUE(rt.patrol_wave_completion_armed);
    // Still the record from the wave 3 boss: calling the final boss neither replaces nor clears
    // it.
    ASSERT_EQ(rt.standard_checkpoint.get("wave").as_int(), 4);

    ASSERT_TRUE(rt.offer_standard_checkpoint_return());
    rt.resume_standard_checkpoint();
    EXPECT_FALSE(rt.patrol_wave_completion_armed);
    EXPECT_FALSE(rt.patrol_wave_finish_pending);
    EXPECT_EQ(rt.patrol_wave_index, 4);
    // The restored time lies before the shift's end again; keeping 185 would leave the shift
    // already over on return.
    EXPECT_LT(rt.elapsed, 180.0);
}

TEST(StandardCheckpoint, AbandonEndsTheRunAsFailed) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.abandon_standard_checkpoint();  // no prompt: nothing
    EXPECT_TRUE(rt.ended_runs.empty());
    defeat_wave_three_boss(rt);
    ASSERT_TRUE(rt.offer_standard_checkpoint_return());
    rt.abandon_standard_checkpoint();
    EXPECT_FALSE(rt.checkpoint_resume_prompt);
    EXPECT_FALSE(rt.game_paused);
    EXPECT_TRUE(rt.standard_checkpoint.empty());
    EXPECT_EQ(rt.run_failure_reason, "CHECKPOINT DECLINED // SHIFT ENDED");
    // Exactly one entry: the early call without a prompt ended nothing, and the declined offer
    // ended the run once, as failed.
    EXPECT_EQ(rt.ended_runs, std::vector<bool>{false});
}
