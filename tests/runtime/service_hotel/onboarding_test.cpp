// Trainee recovery and the first-shift guidance.
#include "roomlife_probe.hpp"

namespace roomlife_test {
namespace {

// At 50 of 130 HP the trainee is below the 55% mark of 71.5, so recovery has work to do in each
// test unless the test changes a condition.
class Trainee : public RoomLife {
protected:
    void SetUp() override {
        RoomLife::SetUp();
        rt->screen = "game";
        rt->selected_game_mode = "standard";
        rt->selected_difficulty = "weenie";
        rt->player_max_hp = 130;
        rt->player_hp = 50;
    }
};

TEST_F(Trainee, RecoveryWaitsOutAHitThenClimbsToExactly55Percent) {
    rt->trainee_recovery_delay = 4.5;  // a hit just landed
    // Four seconds leave 0.5 of the delay, and no health may return while any of it remains.
    for (int i = 0; i < 4; ++i) rt->update_trainee_recovery(1.0);
    EXPECT_EQ(rt->player_hp, 50.0);
    // The delay runs out within this frame, which already heals.
    rt->update_trainee_recovery(0.5);
    // Healing runs at 3.5 HP per second over the whole frame: 50 + 0.5 * 3.5 = 51.75.
    EXPECT_DOUBLE_EQ(rt->player_hp, 51.75);
    EXPECT_TRUE(rt->trainee_recovery_active);
    ASSERT_NE(rt->floater("TRAINEE RECOVERY // CATCH YOUR BREATH"), nullptr);
    for (int i = 0; i < 20; ++i) rt->update_trainee_recovery(1.0);
    // Twenty more seconds would add 70 HP and reach 121.75, so this shows the clamp at 71.5.
    // Reaching it also ends the active phase.
    EXPECT_DOUBLE_EQ(rt->player_hp, 0.55 * 130);
    EXPECT_FALSE(rt->trainee_recovery_active);

    // Health above the mark is left alone; the clamp must never pull it down to 71.5.
    rt->player_hp = 100;
    rt->update_trainee_recovery(1.0);
    EXPECT_EQ(rt->player_hp, 100.0);
}

TEST_F(Trainee, TheNoticeShowsAtMostOnceIn6SecondsButHealingGoesOn) {
    rt->update_trainee_recovery(1.0);
    rt->trainee_recovery_delay = 4.5;  // hit again: the phase ends
    rt->update_trainee_recovery(0.5);
    EXPECT_FALSE(rt->trainee_recovery_active);
    const double hp = rt->player_hp;
    // A new phase 4.5 s after the first notice: no second notice yet, but full healing.
    rt->update_trainee_recovery(4.0);
    // The remaining 4.0 s of delay end in this frame, which heals in full: 4 * 3.5 = 14. Health
    // goes from 53.5 to 67.5, still below 71.5, so the clamp can't hide a wrong rate.
    EXPECT_DOUBLE_EQ(rt->player_hp, hp + 14.0);
    int notices = 0;
    for (const auto& f : rt->floaters) notices += f.text == "TRAINEE RECOVERY // CATCH YOUR BREATH" ? 1 : 0;
    EXPECT_EQ(notices, 1);
    // Health rose in this frame while the flag stayed false, so trainee_recovery_active can't be
    // read as "healing now".
    EXPECT_FALSE(rt->trainee_recovery_active);
}

TEST_F(Trainee, NoRecoveryOutsideTheAssistedRuns) {
    struct Case {
        const char* what;
        std::function<void(RoomLifeProbe&)> set;
    } cases[] = {
        {"story", [](RoomLifeProbe& r) { r.selected_game_mode = "story"; }},
        {"standard difficulty", [](RoomLifeProbe& r) { r.selected_difficulty = "standard"; }},
        {"shared run", [](RoomLifeProbe& r) { r.mp_game_active = true; }},
        {"revive trial", [](RoomLifeProbe& r) { r.revive_trial_active = true; }},
        {"menu", [](RoomLifeProbe& r) { r.screen = "menu"; }},
    };
    for (const Case& c : cases) {
        // Restores the assisted set-up, so each case differs from it in a single condition.
        SetUp();
        c.set(*rt);
        rt->trainee_recovery_delay = 2.0;
        rt->update_trainee_recovery(1.0);
        EXPECT_EQ(rt->player_hp, 50.0) << c.what;
        // One second would only bring the delay from 2.0 to 1.0. Zero shows that it is dropped
        // outright when recovery doesn't apply.
        EXPECT_EQ(rt->trainee_recovery_delay, 0.0) << c.what;
    }
}

class Guidance : public Trainee {
protected:
    void begin() {
        // The position is set before the start because the first step measures how far the officer
        // has walked from here.
        rt->player_pos = Vector2(300, 300);
        rt->onboarding_begin();
    }
};

TEST_F(Guidance, StartsOnlyForAFirstStandardWeenieRunAndCountsEachStart) {
    begin();
    EXPECT_TRUE(rt->onboarding_active);
    EXPECT_EQ(rt->save_int("onboarding_runs"), 1);
    ASSERT_NE(rt->floater("FIRST SHIFT GUIDANCE // FOLLOW THE SMALL TRAINING PANEL"), nullptr);
    begin();
    EXPECT_EQ(rt->save_int("onboarding_runs"), 2);

    for (const char* mode : {"endless", "unsecured", "backrooms", "postal"}) {
        rt->selected_game_mode = mode;
        begin();
        // The guidance is still active from the last start when this loop begins, so a refused
        // start must also switch it off.
        EXPECT_FALSE(rt->onboarding_active) << mode;
    }
    rt->selected_game_mode = "standard";
    rt->save_data.set("onboarding_completed", true);
    begin();
    EXPECT_FALSE(rt->onboarding_active);
    // Refused starts are not counted: the total stays at the two real ones.
    EXPECT_EQ(rt->save_int("onboarding_runs"), 2);
}

TEST_F(Guidance, WalksThroughTheStepsAndCompletesForGood) {
    begin();
    // Reports before step 2 do nothing.
    rt->onboarding_note_reports(3);
    EXPECT_EQ(rt->onboarding_step, 0);

    // A kill made before moving: step 1 passes on the frame after step 0 ends.
    rt->kills = 1;
    // 89 units from the start are not enough and 90 are, so the limit itself counts.
    rt->player_pos = Vector2(300, 389);
    rt->update_onboarding(0.1);
    EXPECT_EQ(rt->onboarding_step, 0);
    rt->player_pos = Vector2(300, 390);
    rt->update_onboarding(0.1);
    EXPECT_EQ(rt->onboarding_step, 1);
    // The kill was there all along, but an update passes at most one step, so step 1 needs a frame
    // of its own.
    rt->update_onboarding(0.1);
    EXPECT_EQ(rt->onboarding_step, 2);

    rt->xp = 4;
    rt->xp_next = 14;
    rt->onboarding_note_reports(0);
    EXPECT_EQ(rt->onboarding_step, 2);
    // The bonus is exactly what is missing for the next level: 14 - 4 = 10. The call with zero
    // reports before it must neither advance the step nor pay out.
    rt->onboarding_note_reports(2);
    EXPECT_EQ(rt->onboarding_step, 3);
    EXPECT_EQ(rt->count("gain_xp(10)"), 1);
    ASSERT_NE(rt->floater("TRAINING BONUS // FIRST UPGRADE READY"), nullptr);

    rt->onboarding_note_upgrade();
    EXPECT_EQ(rt->onboarding_step, 4);
    rt->update_onboarding(0.1);
    EXPECT_EQ(rt->onboarding_step, 4);
    // Step 4 waits for the wave to reach its intermission; frames alone don't move it on.
    rt->patrol_wave_phase = "intermission";
    rt->update_onboarding(0.1);
    EXPECT_EQ(rt->onboarding_step, 5);
    EXPECT_EQ(rt->onboarding_final_timer, 7.0);

    // Six seconds leave 1.0 on the 7-second timer and the seventh ends it. The frame that started
    // the timer took nothing off it.
    for (int i = 0; i < 6; ++i) rt->update_onboarding(1.0);
    EXPECT_TRUE(rt->onboarding_active);
    rt->update_onboarding(1.0);
    EXPECT_FALSE(rt->onboarding_active);
    EXPECT_TRUE(rt->save_data.get("onboarding_completed").as_bool());
    EXPECT_EQ(rt->saves, 1);
    ASSERT_NE(rt->floater("FIRST SHIFT GUIDANCE COMPLETE"), nullptr);
    // Completing twice must be harmless: the second call returns without another save.
    rt->onboarding_complete();
    EXPECT_EQ(rt->saves, 1);
}

TEST_F(Guidance, NoBonusWhenTheReportsAlreadyOpenedAnUpgradeAndOffWhenTheRunIsShared) {
    begin();
    rt->onboarding_step = 2;
    rt->upgrade_open = true;
    rt->onboarding_note_reports(1);
    EXPECT_EQ(rt->onboarding_step, 3);
    // Both the gap from the other test and a full level are ruled out, since an upgrade that is
    // already open makes the bonus needless.
    EXPECT_EQ(rt->count("gain_xp(10)") + rt->count("gain_xp(14)"), 0);

    // The argument names the step being finished. A late call for step 2 does nothing once step 3
    // is reached, so a repeated event can't skip a step.
    rt->onboarding_advance(2);
    EXPECT_EQ(rt->onboarding_step, 3);
    rt->mp_game_active = true;
    rt->update_onboarding(0.1);
    EXPECT_FALSE(rt->onboarding_active);
    rt->mp_game_active = false;
    // At step 3 this call would normally lead to step 4. It has no effect here because the
    // guidance stays off even after the run stops being shared.
    rt->onboarding_note_upgrade();
    EXPECT_EQ(rt->onboarding_step, 3);
}

}  // namespace
}  // namespace roomlife_test
