/*
 * Runs single frames of the real update_game on a probe whose movement is faked, and checks which
 * steps run, in what order, and how the timers change. The order tests put their expected lists
 * together from a common start, a part for the mode and one of two tails, then compare them with
 * the whole call log. The others set timers or counters, advance the frame by a chosen delta and
 * read the members back. State must be set before the call, since changes in mid-frame are
 * possible only through the probe's callbacks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "frame_probe.hpp"

namespace {

using frame_test::FrameProbe;
using Calls = std::vector<std::string>;

// Steps common to the modes up to and including movement. The revive trial rows use shortened
// copies of this list: a trial granted along the way stops the frame after update_onboarding,
// after update_bloodlust or after update_player, depending on which step granted it.
const Calls kBeforeMovement = {
    "get_shift_time",          "get_shift_end_time", "build_run_statuses",       "update_player_status_effects",
    "update_trainee_recovery", "update_onboarding",  "update_chaos_systems",     "update_bloodlust",
    "update_door_dash_perk",   "update_mime_walls",  "update_content_equipment", "update_player",
};
// Steps that close a frame outside a shared run, following the enemies. They are skipped when the
// screen is no longer "game".
const Calls kSoloTail = {
    "update_reports",           "update_pickups",   "update_crates",   "update_map_incidents",   "update_weapons",
    "update_bullets",           "update_dynamites", "update_grenades", "update_launcher_rounds", "update_spell_effects",
    "update_enemy_projectiles", "update_carts",
};
// Compared with the solo tail, a shared run leaves out reports, pickups, map incidents and carts.
// Enemies, spawning and door transfers are missing from its frames as well.
const Calls kSharedTail = {
    "update_crates",   "update_weapons",         "update_bullets",       "update_dynamites",
    "update_grenades", "update_launcher_rounds", "update_spell_effects", "update_enemy_projectiles",
};

// Concatenates the parts in the order given, keeping repeated names. That lets a case read as
// start, mode steps and tail.
Calls join(std::initializer_list<Calls> parts) {
    Calls out;
    for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// With update_player faked, movement leaves one log entry and no collision or door calls of its
// own. The "game" screen is needed because the frame stops early once the screen is something
// else.
struct GameProbe : FrameProbe {
    GameProbe() {
        fake_update_player = true;
        screen = "game";
    }
};

// The setup receives a fresh probe and may hang callbacks on it; expected is the complete log of
// one frame, so an extra call fails the case as surely as a missing one.
struct ModeCase {
    const char* name;
    std::function<void(GameProbe&)> setup;
    Calls expected;
};

TEST(GameUpdate, CallOrderOfEveryModeBranch) {
    const ModeCase cases[] = {
        {"story", [](GameProbe& p) { p.selected_game_mode = "story"; },
         join({kBeforeMovement, {"update_door_enemy_transfers", "update_story_level_1", "update_enemies"}, kSoloTail})},
        {"expedition",
         [](GameProbe& p) {
             p.selected_game_mode = "expedition";
             p.expedition_run = true;
         },
         join({kBeforeMovement,
               {"expedition_update_local_environment", "update_door_enemy_transfers", "expedition_update_world",
                "update_enemies"},
               kSoloTail})},
        {"expedition that fails in its world step",
         [](GameProbe& p) {
             p.selected_game_mode = "expedition";
             p.expedition_run = true;
             // Leaving the game screen inside the world step must stop the frame there: the
             // expected list has neither update_enemies nor the tail. Capturing the probe by
             // reference is fine, as the probe owns the callback and outlives the call.
             p.on_world_update = [&p] { p.screen = "summary"; };
         },
         join({kBeforeMovement,
               {"expedition_update_local_environment", "update_door_enemy_transfers", "expedition_update_world"}})},
        {"renovation site",
         [](GameProbe& p) {
             p.selected_game_mode = "unarmed";
             // The same "unarmed" mode is also the hotel's. This flag swaps
             // update_hotel_population for update_accordium_level; service tasks run in both.
             p.accordium_run = true;
         },
         join({kBeforeMovement,
               {"update_door_enemy_transfers", "update_accordium_level", "update_service_tasks", "update_enemies"},
               kSoloTail})},
        {"hotel",
         [](GameProbe& p) {
             p.selected_game_mode = "unarmed";
             p.service_tasks.push_back(plume::Dictionary());  // keeps the shift from ending
         },
         join({kBeforeMovement,
               {"update_door_enemy_transfers", "update_hotel_population", "update_service_tasks", "update_enemies"},
               kSoloTail})},
        {"patrol wave phase", [](GameProbe& p) { p.selected_game_mode = "standard"; },
         join({kBeforeMovement,
               {"update_door_enemy_transfers", "update_patrol_wave_progression", "update_spawning", "update_enemies",
                "update_patrol_wave_progression(0)"},
               kSoloTail})},
        {"patrol intermission (no spawning)",
         [](GameProbe& p) {
             p.selected_game_mode = "postal";
             // The phase changes during the first progression call, and the frame reads it
             // afterwards: spawning is skipped at once, while the enemies and the closing
             // zero-delta call still run.
             p.on_world_update = [&p] { p.patrol_wave_phase = "intermission"; };
         },
         join({kBeforeMovement,
               {"update_door_enemy_transfers", "update_patrol_wave_progression", "update_enemies",
                "update_patrol_wave_progression(0)"},
               kSoloTail})},
        {"backrooms", [](GameProbe& p) { p.selected_game_mode = "backrooms"; },
         join({kBeforeMovement, {"update_door_enemy_transfers", "update_spawning", "update_enemies"}, kSoloTail})},
        {"shared run", [](GameProbe& p) { p.mp_game_active = true; }, join({kBeforeMovement, kSharedTail})},
        {"shared expedition",
         [](GameProbe& p) {
             p.mp_game_active = true;
             p.selected_game_mode = "expedition";
             // A shared expedition updates the local environment but does not run the expedition
             // world or the enemies, unlike the solo case above.
             p.expedition_run = true;
         },
         join({kBeforeMovement, {"expedition_update_local_environment"}, kSharedTail})},
        {"shared run, officer downed",
         [](GameProbe& p) {
             p.mp_game_active = true;
             // Returns after the two clock texts, so neither the status steps nor movement appear.
             p.can_act = false;
         },
         {"get_shift_time", "get_shift_end_time"}},
        {"revive trial pending",
         [](GameProbe& p) {
             p.revive_trial_pending = true;
             // Plays the part of the real start by turning the pending flag into the active one.
             // The trial is then updated in that same frame, and nothing else runs, not even the
             // clock.
             p.on_begin_trial = [&p] {
                 p.revive_trial_pending = false;
                 p.revive_trial_active = true;
             };
         },
         {"begin_employee_month_revive_trial", "update_revive_trial"}},
        {"revive trial granted by a status tick",
         [](GameProbe& p) { p.on_status_effects = [&p] { p.revive_trial_pending = true; }; },
         {"get_shift_time", "get_shift_end_time", "build_run_statuses", "update_player_status_effects",
          "update_trainee_recovery", "update_onboarding"}},
        {"revive trial granted by the chaos step",
         [](GameProbe& p) { p.on_chaos = [&p] { p.revive_trial_pending = true; }; },
         {"get_shift_time", "get_shift_end_time", "build_run_statuses", "update_player_status_effects",
          "update_trainee_recovery", "update_onboarding", "update_chaos_systems", "update_bloodlust"}},
        {"revive trial granted during movement",
         [](GameProbe& p) { p.on_update_player = [&p] { p.revive_trial_pending = true; }; }, kBeforeMovement},
        {"exit choice open", [](GameProbe& p) { p.backrooms_exit_choice_open = true; }, {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameProbe probe;
        c.setup(probe);
        // The delta must not be zero, or both patrol progression calls would be logged with the
        // (0) suffix and their order could not be told.
        probe.update_game(0.1);
        EXPECT_EQ(probe.calls, c.expected);
    }
}

// Each timer starts well above zero, so a quarter second of ticking would show in any of them. The
// stick is cleared even so, which keeps old input from moving the officer once the choice closes.
TEST(GameUpdate, ExitChoiceFreezesEverythingButZeroesTheJoystick) {
    GameProbe probe;
    probe.backrooms_exit_choice_open = true;
    probe.elapsed = 12.0;
    probe.invuln = 1.0;
    probe.parkour_cooldown = 5.0;
    probe.coffee_boost_timer = 2.0;
    probe.crate_status_text = "OPENING";
    probe.joystick_vector = {0.5, 0.5};
    probe.update_game(0.25);
    EXPECT_DOUBLE_EQ(probe.elapsed, 12.0);
    EXPECT_DOUBLE_EQ(probe.invuln, 1.0);
    EXPECT_DOUBLE_EQ(probe.parkour_cooldown, 5.0);
    EXPECT_DOUBLE_EQ(probe.coffee_boost_timer, 2.0);
    EXPECT_EQ(probe.joystick_vector, plume::Vector2());
    EXPECT_EQ(probe.crate_status_text, "");  // cleared before the exit test, as every frame
}

// The clock advances from 0 to 0.5 and its texts are refreshed, while the protection, daze and
// coffee timers keep their values. The stick is zeroed here too.
TEST(GameUpdate, DownedOfficerInASharedRunSeesOnlyTheClock) {
    GameProbe probe;
    probe.mp_game_active = true;
    probe.can_act = false;
    probe.invuln = 1.0;
    probe.player_dazed_timer = 0.5;
    probe.coffee_boost_timer = 3.0;
    probe.joystick_vector = {1, 0};
    probe.update_game(0.5);
    EXPECT_DOUBLE_EQ(probe.elapsed, 0.5);
    EXPECT_EQ(probe.shift_clock_text, "T0.5");
    EXPECT_EQ(probe.shift_end_clock_text, "END");
    EXPECT_DOUBLE_EQ(probe.invuln, 1.0);
    EXPECT_DOUBLE_EQ(probe.player_dazed_timer, 0.5);
    EXPECT_DOUBLE_EQ(probe.coffee_boost_timer, 3.0);
    EXPECT_EQ(probe.joystick_vector, plume::Vector2());
}

TEST(GameUpdate, ClockStopsAtShiftLengthPlus120OutsideEndlessAndStory) {
    struct Row {
        const char* mode;
        bool endless;
        // With a shift length of 180 the cap is 180 + 120 = 300. Each row starts exactly there and
        // adds 0.5, so a capped mode stays at 300 and the others reach 300.5. The backrooms row
        // escapes the cap through its endless answer, the story row without one.
        double expected;
    } rows[] = {{"standard", false, 300.0},
                {"unarmed", false, 300.0},
                {"endless", true, 300.5},
                {"backrooms", true, 300.5},
                {"story", false, 300.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        GameProbe probe;
        probe.selected_game_mode = r.mode;
        probe.endless = r.endless;
        probe.shift_length = 180.0;
        probe.elapsed = 300.0;
        // An open task keeps the unarmed row from counting as a finished hotel shift.
        probe.service_tasks.push_back(plume::Dictionary());
        probe.update_game(0.5);
        EXPECT_DOUBLE_EQ(probe.elapsed, r.expected);
    }
}

TEST(GameUpdate, TimersTickToZeroAndNoFurther) {
    GameProbe probe;
    probe.invuln = 0.05;
    probe.hit_chain_timer = 0.3;
    probe.parkour_cooldown = 12.0;
    probe.buff_notice_timer = 0.01;
    probe.serial_kill_timer = 0.05;
    probe.serial_kill_count = 4;
    // Timers shorter than the 0.1 delta stop at zero instead of going negative: 0.05 gives 0.0,
    // while 0.3 gives 0.2. When the serial kill timer runs out, its count of 4 is dropped as well.
    probe.update_game(0.1);
    EXPECT_DOUBLE_EQ(probe.invuln, 0.0);
    EXPECT_DOUBLE_EQ(probe.hit_chain_timer, 0.2);
    EXPECT_DOUBLE_EQ(probe.parkour_cooldown, 11.9);
    EXPECT_DOUBLE_EQ(probe.buff_notice_timer, 0.0);
    EXPECT_EQ(probe.serial_kill_count, 0);
}

TEST(GameUpdate, CoffeeRunningOutStartsTheCrashInTheSameFrame) {
    GameProbe probe;
    probe.coffee_boost_timer = 0.05;
    probe.update_game(0.1);
    // The crash lasts 4 seconds, as the notice below says, and is ticked after it starts, so 4.0 -
    // 0.1 leaves 3.9.
    EXPECT_DOUBLE_EQ(probe.coffee_crash_timer, 3.9);  // the crash already loses this frame's delta
    // Stops the test unless there is exactly one floater, since the lines below index it.
    ASSERT_EQ(probe.floaters.size(), 1u);
    EXPECT_EQ(probe.floaters[0].text, "CAFFEINE CRASH // -12% MOVE // -14% ATTACK SPEED");
    EXPECT_TRUE(probe.floaters[0].center);
    EXPECT_EQ(probe.floaters[0].pos, plume::Vector2(640, 185));
    EXPECT_DOUBLE_EQ(probe.floaters[0].life, 0.9);
    EXPECT_EQ(probe.buff_notice_title, "CAFFEINE CRASH");
    EXPECT_EQ(probe.buff_notice_detail, "-12% MOVE // -14% ATTACK SPEED // 4s");
    EXPECT_TRUE(probe.buff_notice_negative);
}

// In the first block the crash runs out while coffee is still active, so no notice appears. The
// second has the same crash timer without coffee and gets one. The third shows that creatine
// announces its end separately.
TEST(GameUpdate, CrashOverNoticeOnlyWhenTheFrameBeganWithoutCoffee) {
    {
        GameProbe probe;
        probe.coffee_boost_timer = 5.0;
        probe.coffee_crash_timer = 0.05;
        probe.update_game(0.1);
        EXPECT_EQ(probe.buff_notice_title, "");
    }
    {
        GameProbe probe;
        probe.coffee_crash_timer = 0.05;
        probe.update_game(0.1);
        EXPECT_EQ(probe.buff_notice_title, "CAFFEINE CRASH OVER");
        EXPECT_FALSE(probe.buff_notice_negative);
    }
    {
        GameProbe probe;
        probe.creatine_boost_timer = 0.05;
        probe.update_game(0.1);
        EXPECT_EQ(probe.buff_notice_title, "CREATINE ENDED");
    }
}

TEST(GameUpdate, HitChainLapseClearsTheShakeAndTheShakeSettles) {
    GameProbe probe;
    // The chain timer is left unset, so the chain lapses in this frame and takes trauma and target
    // strength with it.
    probe.hit_chain_count = 3;
    probe.shake_trauma = 0.8;
    probe.shake_target_strength = 6.0;
    probe.shake_strength = 0.02;
    probe.screen_shake = {0.04f, 0.0f};
    probe.update_game(0.1);
    EXPECT_EQ(probe.hit_chain_count, 0);
    EXPECT_DOUBLE_EQ(probe.shake_trauma, 0.0);
    EXPECT_DOUBLE_EQ(probe.shake_target_strength, 0.0);
    EXPECT_EQ(probe.screen_shake, plume::Vector2());  // short offsets snap to rest

    GameProbe shaking;
    // A running chain timer keeps the target alive. The strength then climbs from rest to 3.0,
    // half of its target, in one frame of 0.1 seconds.
    shaking.hit_chain_timer = 1.0;
    shaking.shake_target_strength = 6.0;
    shaking.update_game(0.1);
    EXPECT_DOUBLE_EQ(shaking.shake_strength, 3.0);
    // Just the length is checked, so the test does not depend on the direction of the offset.
    EXPECT_GT(shaking.screen_shake.length(), 0.0f);
}

TEST(GameUpdate, OnlyTheFinalBossOrAFinishedHotelShiftWinsHere) {
    {
        GameProbe probe;
        probe.patrol_wave_finish_pending = true;
        probe.update_game(0.1);
        EXPECT_TRUE(probe.called("end_run(true)"));
        // The flag is used up by the win, so a later frame would not ask for the same victory
        // again.
        EXPECT_FALSE(probe.patrol_wave_finish_pending);
    }
    {
        GameProbe probe;  // a backrooms or endless run never ends as a victory here
        probe.selected_game_mode = "backrooms";
        probe.patrol_wave_finish_pending = true;
        probe.elapsed = 999;
        probe.update_game(0.1);
        EXPECT_FALSE(probe.called("end_run(true)"));
    }
    // A hotel win needs three things at once: the shift length reached, with 180 of 180 being
    // enough, no open task, and the cursor past both scheduled entries. Each failing row breaks
    // just one of them.
    struct HotelRow {
        const char* name;
        double elapsed;
        bool task_open;
        int64_t cursor;
        bool ends;
    } rows[] = {{"all done", 180.0, false, 2, true},
                {"before the end", 100.0, false, 2, false},
                {"task open", 200.0, true, 2, false},
                {"tasks still scheduled", 200.0, false, 1, false}};
    for (const HotelRow& r : rows) {
        SCOPED_TRACE(r.name);
        GameProbe probe;
        probe.selected_game_mode = "unarmed";
        probe.shift_length = 180.0;
        probe.elapsed = r.elapsed;
        if (r.task_open) probe.service_tasks.push_back(plume::Dictionary());
        probe.scheduled_service_defs.push_back(plume::Dictionary());
        probe.scheduled_service_defs.push_back(plume::Dictionary());
        probe.scheduled_service_cursor = r.cursor;
        // A zero delta keeps elapsed at the row's value, so the 180.0 row tests the boundary
        // itself.
        probe.update_game(0.0);
        EXPECT_EQ(probe.called("end_run(true)"), r.ends);
    }
    {
        GameProbe probe;  // the renovation site ends its runs itself
        probe.selected_game_mode = "unarmed";
        probe.accordium_run = true;
        probe.elapsed = 999;
        probe.update_game(0.1);
        EXPECT_FALSE(probe.called("end_run(true)"));
    }
}

}  // namespace
