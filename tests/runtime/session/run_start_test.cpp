/*
 * Checks what starting a run does to the session state, using a probe that exposes the runtime's
 * fields and records its calls, saves and sounds. Each test prepares selections, save data or
 * leftovers from an earlier run, calls start_game, then reads back the result. The setup has to
 * come first, because the start works out health, reach, credit multiplier, clock and
 * announcements from it. Two tests run tables of cases with a new probe per row, so no row
 * inherits counters or floaters from the one before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/map_library.hpp"
#include "runtime/session/run_probe.hpp"

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::RunProbe;

namespace {

// A std::string rather than a bare literal, so that + can join it to the literals on either side
// in the expected floater texts.
const std::string DASH = "\u2014";

}  // namespace

// The rows can be added up from a base of 110 health and 90 reach. In the first, the vest gives 25
// and "weenie" in standard mode gives 20 more health and 20 reach: 110 + 25 + 20 = 155 and 90 + 20
// = 110. Story mode drops the difficulty part, leaving 135 and 90.
TEST(RunStart, HealthAndReachFollowTrainingGearDifficultyAndCoop) {
    struct Case {
        const char* name;
        const char* mode;
        const char* difficulty;
        bool coop;
        // Ranks count only for skills that are also in the equipped list. Three ranks of hard_head
        // add 24 health and two of paper_pusher add 20 reach; with nothing equipped, even higher
        // ranks leave 110 and 90.
        Dictionary ranks;
        Array equipped;
        const char* special;
        double hp;
        double reach;
    };
    const Case cases[] = {
        {"fresh officer, starter vest, easy patrol", "standard", "weenie", false, {}, {}, "ballistic_vest", 155, 110},
        {"easy story gets no easy bonus", "story", "weenie", false, {}, {}, "ballistic_vest", 135, 90},
        {"hard head and paper pusher equipped", "standard", "standard", false,
         Dictionary{{"hard_head", 3}, {"paper_pusher", 2}}, Array{"hard_head", "paper_pusher"}, "", 134, 110},
        {"trained but not equipped counts nothing", "standard", "standard", false,
         Dictionary{{"hard_head", 5}, {"paper_pusher", 4}}, Array{}, "", 110, 90},
        {"co-op is a flat 110; reach keeps its training", "standard", "weenie", true,
         Dictionary{{"hard_head", 5}, {"paper_pusher", 2}}, Array{"hard_head", "paper_pusher"}, "ballistic_vest", 110,
         110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new probe for each row also keeps multiplayer_runs at exactly 0 or 1 below.
        RunProbe rt;
        rt.selected_game_mode = c.mode;
        rt.selected_difficulty = c.difficulty;
        rt.mp_game_active = c.coop;
        rt.set_loadout("flashlight", "baton", c.special);
        rt.train("company", c.ranks, c.equipped);
        rt.start_game();
        EXPECT_DOUBLE_EQ(rt.player_max_hp, c.hp);
        // Current health must equal the maximum, so a run begins at full health whatever raised
        // the maximum.
        EXPECT_DOUBLE_EQ(rt.player_hp, c.hp);
        EXPECT_DOUBLE_EQ(rt.pickup_radius, c.reach);
        EXPECT_EQ(rt.stat("multiplayer_runs"), c.coop ? 1 : 0);
    }
}

// The second start on the same probe also shows that the multiplier is worked out anew. Were it
// carried over, 0.7 would be multiplied in twice and give 0.588 instead of 0.84.
TEST(RunStart, CreditMultiplierTakesModeDifficultyOfficerAndBodyCamera) {
    RunProbe rt;
    rt.selected_difficulty = "weenie";
    rt.set_loadout("flashlight", "baton", "ballistic_vest");
    rt.start_game();
    EXPECT_DOUBLE_EQ(rt.run_credit_mult, 0.7);
    EXPECT_DOUBLE_EQ(rt.shift_length, 180.0);

    // The body camera counts from an extra prestige slot as from the loadout's own special.
    rt.screen = "officer_select";
    // The camera sits in the first extra slot while the loadout's special is still the vest, so
    // the factor of 1.2 can only come from the extra slot.
    rt.save("officer_prestige").set("company", 1);
    rt.save("officer_extra_equipment").set("company", Array{"body_camera", "", "", "", ""});
    rt.start_game();
    EXPECT_DOUBLE_EQ(rt.run_credit_mult, 0.7 * 1.2);

    RunProbe auditor;
    auditor.selected_difficulty = "standard";
    auditor.save_data.set("selected_skin", "night_auditor");
    auditor.start_game();
    EXPECT_DOUBLE_EQ(auditor.run_credit_mult, 1.15);
    // The officer's 1.18 applies to the base reach of 90, giving 106.2. The tolerance allows for
    // rounding in the product.
    EXPECT_NEAR(auditor.pickup_radius, 90 * 1.18, 1e-9);
}

TEST(RunStart, EachModeImposesItsHourSetsItselfUpAndAnnouncesTheShift) {
    struct Case {
        const char* name;
        const char* mode;
        const char* map;
        const char* level;
        // Rows whose mode sets its own hour select 3, an hour none of them expects, so a mode that
        // failed to impose its hour would show up.
        int64_t selected_hour;
        // Empty means the map is not compared, as for backrooms, where the start picks one itself.
        const char* map_after;
        int64_t hour;
        // The init_ calls in the order they must happen; an empty list means that none may happen.
        std::vector<std::string> set_up;
        std::vector<std::string> floaters;
    };
    const Case cases[] = {
        {"standard keeps the selected hour",
         "standard",
         "corvane_plaza",
         "",
         22,
         "corvane_plaza",
         22,
         {},
         {"CLOCKED IN " + DASH + " 10:00 PM // END 4:00 AM"}},
        {"story level 1",
         "story",
         "corvane_plaza",
         "story_level_1",
         3,
         "story_city_01",
         18,
         {"init_story_level_1"},
         {"CLOCKED IN " + DASH + " 6:00 PM // END MISSION END", "LEVEL 1 // FIRST SHIFT // EASTGATE RETAIL DISTRICT",
          "OBJECTIVE // REPORT TO THE SECURITY KIOSK"}},
        {"story level 2",
         "story",
         "corvane_plaza",
         "story_level_2",
         3,
         "vavezira_corvane",
         23,
         {"init_story_level_2"},
         {"CLOCKED IN " + DASH + " 11:00 PM // END MISSION END", "LEVEL 2 // CORVANE NIGHTS AT VAVEZIRA",
          "OBJECTIVE // CLOCK IN AT THE SECURITY OFFICE"}},
        {"hotel",
         "unarmed",
         "grand_hotel",
         "",
         3,
         "grand_hotel",
         14,
         {"init_unarmed_service_tasks", "init_hotel_population"},
         {"SHIFT ASSIGNED " + DASH + " 2:00 PM // RELIEF 10:00 PM",
          "UNARMED MODE // LEVEL 1 " + DASH + " GRAND HARBOR HOTEL", "FIRST TASK // MEET THE NIGHT MANAGER"}},
        {"renovation site",
         "unarmed",
         "the_accordium",
         "",
         3,
         "the_accordium",
         18,
         {"init_accordium_level", "init_unarmed_service_tasks"},
         {"SHIFT ASSIGNED " + DASH + " 6:00 PM // RELIEF 7:00 AM",
          "UNARMED MODE // LEVEL 1 " + DASH + " GRAND HARBOR HOTEL", "FIRST TASK // MEET THE NIGHT MANAGER"}},
        {"unsecured night",
         "unsecured",
         "corvane_plaza",
         "",
         3,
         "corvane_plaza",
         8,
         {},
         {"CLOCKED IN " + DASH + " 8:00 AM // END MIDNIGHT // LOCKED",
          "NIGHT OF THE UNSECURED // SURVIVE UNTIL YOU CAN'T", "THE CLOCK STOPS AT MIDNIGHT. THE ZOMBIES DO NOT."}},
        {"backrooms",
         "backrooms",
         "corvane_plaza",
         "",
         3,
         "",
         22,
         {},
         {"CLOCKED IN " + DASH + " ROOM 001 // END NO EXIT", "BACKROOMS // ROOM 1",
          "EVERY DOOR IS ONE-WAY // CORRUPTION 0%"}},
        {"paranormal expedition",
         "expedition",
         "paranormal_archive",
         "",
         3,
         "paranormal_archive",
         21,
         {"init_expedition_mode"},
         {"CLOCKED IN " + DASH + " FIELD 0:00 // END EXTRACTION", "EXPEDITION // THE ARCHIVE",
          "ISSUED GEAR // PARANORMAL RESPONSE HARNESS",
          "PARANORMAL RESPONSE // SEAL 3 RIFTS, THEN CONTAIN THE SUPERVISOR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunProbe rt;
        rt.selected_game_mode = c.mode;
        rt.selected_map = c.map;
        rt.selected_difficulty = "standard";
        // An empty level leaves the probe's own story level in place.
        if (*c.level) rt.story_level_id = c.level;
        rt.selected_shift_start_hour = c.selected_hour;
        // This label must come out again in the "FIRST TASK" floater of the unarmed rows.
        rt.active_service_task = Dictionary{{"label", "MEET THE NIGHT MANAGER"}};
        // The expedition row takes both its hour, 21, and the name in its second floater from this
        // record.
        rt.expedition_map = Dictionary{{"start_hour", 21}, {"name", "THE ARCHIVE"}};
        // A floater from before the start. The exact list comparison below fails if it survives.
        rt.add_floater("LEFT OVER", plume::Vector2(640, 170), plume::Color::white(), 9.0, true);
        // Forgets calls made during setup, so that only those of start_game are compared.
        rt.calls.clear();

        rt.start_game();
        EXPECT_EQ(rt.screen, "game");
        if (*c.map_after) {
            EXPECT_EQ(rt.selected_map, c.map_after);
        }
        EXPECT_EQ(rt.selected_shift_start_hour, c.hour);
        std::vector<std::string> set_up;
        // rfind with position 0 is a prefix test; other recorded calls are left out and the order
        // is kept.
        for (const std::string& call : rt.calls)
            if (call.rfind("init_", 0) == 0) set_up.push_back(call);
        EXPECT_EQ(set_up, c.set_up);
        EXPECT_EQ(rt.centred_texts(), c.floaters);
        // Limits the table too: a row expecting more than four centred texts fails even when the
        // runtime matches it.
        EXPECT_LE(rt.centred_texts().size(), 4u);
    }
}

// The values set first differ from the ones expected afterwards, so a field the start forgets to
// reset is caught. Not all of them return to zero: bloodlust goes from 3 to 100 and the next enemy
// uid from 44 to 1.
TEST(RunStart, EveryRunValueStartsAfreshAndTheRunIsCountedAndSaved) {
    RunProbe rt;
    rt.selected_difficulty = "standard";
    rt.screen = "summary";
    rt.elapsed = 240;
    rt.kills = 70;
    rt.level = 9;
    rt.enemies.push_back(Dictionary{{"type", "rat"}});
    rt.next_enemy_uid = 44;
    rt.player_status_effects.set("burn", 2.0);
    rt.revive_trial_active = true;
    rt.invuln = 99;
    rt.run_failure_reason = "OLD";
    rt.standard_checkpoint.set("wave", 3);
    rt.upgrade_levels.set("rate", 2);
    rt.bloodlust = 3;
    rt.backrooms_room_count = 12;
    // Read before the start, so the check below is on the increase and not on the probe's initial
    // count.
    const int64_t runs = rt.stat("runs");

    rt.start_game();
    EXPECT_DOUBLE_EQ(rt.elapsed, 0.0);
    EXPECT_EQ(rt.kills, 0);
    EXPECT_EQ(rt.level, 1);
    EXPECT_DOUBLE_EQ(rt.xp_next, 14.0);
    EXPECT_TRUE(rt.enemies.empty());
    EXPECT_EQ(rt.next_enemy_uid, 1);
    EXPECT_TRUE(rt.player_status_effects.empty());
    EXPECT_FALSE(rt.revive_trial_active);
    EXPECT_DOUBLE_EQ(rt.invuln, 0.0);
    EXPECT_EQ(rt.run_failure_reason, "");
    EXPECT_TRUE(rt.standard_checkpoint.empty());
    EXPECT_TRUE(rt.upgrade_levels.empty());
    EXPECT_DOUBLE_EQ(rt.bloodlust, 100.0);
    EXPECT_DOUBLE_EQ(rt.door_dash_timer, 18.0);
    EXPECT_EQ(rt.backrooms_room_count, 0);
    // Compared with the runtime's own formula for wave 1, so retuning the goals does not break
    // this test.
    EXPECT_EQ(rt.patrol_wave_goal, rt.patrol_wave_goal_for(1));
    EXPECT_EQ(rt.hand_timers, (Dictionary{{"left", 0.12}, {"right", 0.26}}));
    EXPECT_EQ(rt.flashlight_level, 1);  // the starter loadout's left hand
    EXPECT_EQ(rt.radio_level, 0);
    EXPECT_EQ(rt.current_room, rt.map_lib->get_start_room(rt.selected_map));

    // Counted and saved before play begins, so a run abandoned at once still counts.
    EXPECT_EQ(rt.stat("runs"), runs + 1);
    EXPECT_EQ(rt.saves, 1);
    EXPECT_TRUE(rt.called("discover_entity company"));
    // The whole list is compared, so any further sound at the start would fail.
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"radio@-10"});
}

// Entering the mode already counts as reaching room 1, both in the run's counter, which is 0 after
// a start in the test above, and in the saved totals.
TEST(RunStart, BackroomsCountsItsFirstRoomAtOnce) {
    RunProbe rt;
    rt.selected_game_mode = "backrooms";
    const int64_t total = rt.stat("backrooms_total_rooms");
    rt.start_game();
    EXPECT_EQ(rt.backrooms_room_count, 1);
    EXPECT_EQ(rt.stat("backrooms_total_rooms"), total + 1);
    EXPECT_EQ(rt.stat("backrooms_best_rooms"), 1);
    EXPECT_EQ(rt.shift_clock_text, "ROOM 001");
    // Only requires that some map was chosen, without fixing which one.
    EXPECT_FALSE(rt.selected_map.empty());
}
