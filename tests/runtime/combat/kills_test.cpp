/*
 * Checks what a kill pays out and how that becomes levels. A call to kill_enemy removes the
 * record, updates the run's counters and drops reports into a shared list. Later update_reports
 * ages those in the current room, pulls them toward the officer and turns the ones within reach
 * into experience, and gain_xp spends that experience on levels. Each test builds its own probe,
 * puts enemies or reports straight into the lists and calls these steps by hand, so timers run
 * only when a test passes time. Kills address threats by index, which shifts after each removal.
 */
#include <gtest/gtest.h>

#include "runtime/combat/harm_probe.hpp"

namespace {

using harm_test::HarmProbe;
using harm_test::Quiet;
using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// Gives the report values in list order, so a comparison checks both the number of reports and the
// share in each.
std::vector<int64_t> report_values(const HarmProbe& rt) {
    std::vector<int64_t> out;
    for (const plume::Variant& r : rt.reports) out.push_back(r.as_dictionary().get("value").as_int());
    return out;
}

TEST(Kills, ReportsSplitTheEnemysExperience) {
    struct Case {
        const char* kind;
        Dictionary extra;
        std::vector<int64_t> values;
    };
    // The experience is divided among the reports and each share is rounded up, with at least 1.
    // So 7 over two reports gives 4 and 4, which pays 8, and 20 over eight gives 3 each, which
    // pays 24. Ordinary threats here drop one report at 5 experience and two from 6, while the
    // bosses drop 4, 8 or 12 by kind.
    const Case cases[] = {
        {"trespasser", {{"xp", 7}}, {4, 4}},
        {"trespasser", {{"xp", 5}}, {5}},
        {"trespasser", {{"xp", 0}}, {1}},
        {"trespasser", {{"xp", 6}}, {3, 3}},
        {"supervisor", {{"xp", 20}, {"boss", true}}, std::vector<int64_t>(8, 3)},
        {"property_manager_q", {{"xp", 60}, {"boss", true}}, std::vector<int64_t>(12, 5)},
        {"qs_assistant", {{"xp", 9}, {"boss", true}}, std::vector<int64_t>(4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plume::fmt("%s xp %d", c.kind, c.extra.get("xp")));
        Quiet quiet;
        HarmProbe rt;
        rt.add_enemy(c.kind, c.extra);
        rt.kill_enemy(0);
        EXPECT_TRUE(rt.enemies.empty());
        EXPECT_EQ(report_values(rt), c.values);
        for (const plume::Variant& r : rt.reports) {
            const Dictionary report = r.as_dictionary();
            EXPECT_EQ(report.get("room").as_string(), "parking_lot");
            EXPECT_EQ(report.get("life").as_float(), 15.0);
            const Vector2 p = report.get("pos").as_vector2();
            // Reports scatter at random around the place of death, so only the bound of 14 on each
            // axis can be checked.
            EXPECT_LE(std::abs(p.x - rt.player_pos.x), 14.0f);
            EXPECT_LE(std::abs(p.y - rt.player_pos.y), 14.0f);
        }
        EXPECT_EQ(rt.kills, 1);
        EXPECT_EQ(rt.run_kill_types.get(c.kind, 0).as_int(), 1);
        // The boss flag alone decides this count, so an assistant counts as a boss kill as well.
        EXPECT_EQ(rt.run_boss_kills, c.extra.get("boss", false).as_bool() ? 1 : 0);
    }
}

TEST(Kills, MarkedAndRareThreatsPayTheWalletAndBossesAreAnnounced) {
    Quiet quiet;
    HarmProbe rt;
    rt.save_data["credits"] = 100;
    rt.add_enemy("trespasser", {{"xp", 5}, {"incident_marked", true}, {"rare", true}});
    rt.kill_enemy(0);
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 100 + 13 + 40);
    EXPECT_NE(rt.floater("INCIDENT BEACON REPORT // +13 CREDITS"), nullptr);
    EXPECT_NE(rt.floater("RARE THREAT // +40 CREDITS"), nullptr);
    // Both rewards come from one kill and are written with a single save.
    EXPECT_EQ(rt.saves, 1);
    EXPECT_EQ(rt.run_rare_kills, 1);
    EXPECT_EQ(rt.pickup_rolls.size(), 1u);  // an ordinary threat rolls its pickup

    struct Case {
        const char* kind;
        bool boss;
        const char* text;
    };
    const Case announced[] = {
        {"jolly_roger", false, "JOLLY ROGER CLOCKED OUT // THE EXIT IS OPEN"},
        {"ufo_boss", true, "UFO IMPOUNDED // AIRSPACE SECURE"},
        {"supervisor", true, "INCIDENT ESCALATION RESOLVED"},
    };
    for (const Case& c : announced) {
        rt.add_enemy(c.kind, {{"boss", c.boss}});
        // The index is the last one, since the new threat was appended.
        rt.kill_enemy(static_cast<int64_t>(rt.enemies.size()) - 1);
        EXPECT_NE(rt.floater(c.text), nullptr) << c.kind;
    }
    EXPECT_TRUE(rt.backrooms_secret_exit_ready);
    EXPECT_EQ(rt.pickup_rolls.size(), 1u);  // announced kills roll none
    // The total is still 100 + 13 + 40: these three kills carry neither the marked nor the rare
    // flag and add no credits.
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 153);
}

TEST(Kills, TheManagersDeathClocksOutHerAssistantsAsKillsOfTheirOwn) {
    Quiet quiet;
    HarmProbe rt;
    rt.add_enemy("qs_assistant", {{"hp", 40.0}, {"boss", true}, {"boss_support", true}});
    rt.add_enemy("property_manager_q", {{"boss", true}, {"xp", 60}});
    rt.add_enemy("qs_assistant", {{"hp", 40.0}, {"boss", true}, {"boss_support", true}});
    // Must match the uid of the manager's record, the second one added, for her death to clear it
    // to -1.
    rt.property_manager_q_uid = 2;
    rt.kill_enemy(1);
    EXPECT_EQ(rt.property_manager_q_uid, -1);
    ASSERT_EQ(rt.enemies.size(), 2u);
    // The assistants are only brought to zero health and stay in the list. Removing them inside
    // the manager's kill would skip their own reports and counts.
    for (const plume::Variant& e : rt.enemies) EXPECT_EQ(e.as_dictionary().get("hp").as_float(), 0.0);
    EXPECT_EQ(rt.kills, 1);
    // The higher index goes first, so that the removal does not move the other assistant.
    rt.kill_enemy(1);
    rt.kill_enemy(0);
    EXPECT_EQ(rt.kills, 3);
    EXPECT_EQ(rt.run_kill_types.get("qs_assistant", 0).as_int(), 2);
    EXPECT_EQ(rt.reports.size(), 12u + 4u + 4u);
}

TEST(Kills, OnlyAPrimaryBossEndsTheBossPhaseAndOnlyOrdinaryKillsCountForTheWave) {
    struct Case {
        const char* kind;
        Dictionary extra;
        const char* phase;
        bool ends_boss_phase;
        int64_t wave_kills;
    };
    // The boss phase ends only for a boss that is neither an assistant nor marked as support, and
    // only while that phase is running. Wave kills rise only for ordinary threats during the wave
    // phase.
    const Case cases[] = {
        {"trespasser", {}, "wave", false, 1},
        {"trespasser", {}, "boss", false, 0},
        {"supervisor", {{"boss", true}}, "boss", true, 0},
        {"supervisor", {{"boss", true}}, "wave", false, 0},
        {"qs_assistant", {{"boss", true}}, "boss", false, 0},
        {"rift_leech", {{"boss", true}, {"boss_support", true}}, "boss", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plume::fmt("%s in %s", c.kind, c.phase));
        Quiet quiet;
        HarmProbe rt;
        rt.patrol_wave_phase = c.phase;
        rt.patrol_wave_kills = 0;
        rt.add_enemy(c.kind, c.extra);
        rt.kill_enemy(0);
        EXPECT_EQ(rt.patrol_wave_kills, c.wave_kills);
        // Compares for a change only, so the name of the phase that follows is left open.
        EXPECT_EQ(rt.patrol_wave_phase != c.phase, c.ends_boss_phase);
    }
}

TEST(Kills, AHookThatReshapesTheListStillRemovesTheKilledRecord) {
    struct ShufflingProbe : HarmProbe {
        MARROWBY_OP_expedition_on_enemy_killed {
            (void)enemy;
            enemies.remove_at(0);  // an expedition hook that clears another threat first
        }
    };
    Quiet quiet;
    ShufflingProbe rt;
    // Without an expedition run the hook below the kill would not come into play.
    rt.expedition = true;
    rt.add_enemy("mummy");
    rt.add_enemy("scarab_swarm");
    rt.add_enemy("skeleton");
    // The hook removes the mummy during this call, so the scarab swarm slides from index 1 to 0
    // and the skeleton from 2 to 1. Removing by the index passed in would take the skeleton, so
    // the killed record has to be found again.
    rt.kill_enemy(1);
    ASSERT_EQ(rt.enemies.size(), 1u);
    EXPECT_EQ(rt.enemies[0].as_dictionary().get("type").as_string(), "skeleton");
}

TEST(Kills, OutOfRangeTrialAndSharedRunKillsPayNothing) {
    Quiet quiet;
    HarmProbe rt;
    rt.kill_enemy(0);
    rt.kill_enemy(-1);
    // The rare flag and the experience would pay in a normal run. A trial kill counts only toward
    // the trial, so neither credits nor reports follow.
    rt.add_enemy("demon", {{"revive_trial", true}, {"rare", true}, {"xp", 9}});
    rt.kill_enemy(5);
    EXPECT_EQ(rt.enemies.size(), 1u);
    rt.kill_enemy(0);
    EXPECT_EQ(rt.revive_trial_kills, 1);
    EXPECT_NE(rt.floater("HELL INCIDENT CLOSED"), nullptr);
    EXPECT_EQ(rt.kills, 0);
    EXPECT_TRUE(rt.reports.empty());
    EXPECT_TRUE(rt.pickup_rolls.empty());
    EXPECT_EQ(rt.saves, 0);

    rt.mp_game_active = true;
    rt.add_enemy("trespasser");
    rt.kill_enemy(0);
    EXPECT_EQ(rt.enemies.size(), 1u);  // the server decides
    EXPECT_EQ(rt.kills, 0);
}

TEST(Kills, TheKillStreakAnnouncesItsSteps) {
    Quiet quiet;
    HarmProbe rt;
    rt.upgrade_levels["serial_killer"] = 1;
    std::vector<std::string> notices;
    for (int i = 0; i < 13; ++i) {
        // Cleared before each kill, so a title found afterwards was written by this very kill.
        rt.buff_notice_title.clear();
        rt.add_enemy("trespasser");
        rt.kill_enemy(0);
        if (!rt.buff_notice_title.empty()) notices.push_back(rt.buff_notice_title + " " + rt.buff_notice_detail);
    }
    EXPECT_EQ(rt.serial_kill_count, 12);
    EXPECT_EQ(rt.serial_kill_timer, 4.0);
    // Thirteen kills produce only three notices, at 2, 5 and 10. The bonus shown is 3% per step of
    // the streak, so 5 reads as +15%.
    EXPECT_EQ(notices, (std::vector<std::string>{"INCIDENT STREAK x2 +6% ATTACK SPEED // KEEP RESOLVING INCIDENTS",
                                                 "INCIDENT STREAK x5 +15% ATTACK SPEED // KEEP RESOLVING INCIDENTS",
                                                 "INCIDENT STREAK x10 +30% ATTACK SPEED // KEEP RESOLVING INCIDENTS"}));
}

TEST(Reports, AReportBehindAWallStaysButIsCollectedWithinReach) {
    Quiet quiet;
    HarmProbe rt;
    rt.player_pos = Vector2(600, 400);
    // The wall spans x from 620 to 660. The report at 662 lies 62 from the officer, with the whole
    // wall between them.
    rt.walls = {plume::Rect2(620, 300, 40, 200)};
    // Just behind the wall: the magnet's first step would land inside it.
    rt.reports.push_back(
        Dictionary{{"room", "parking_lot"}, {"pos", Vector2(662, 400)}, {"value", 3}, {"life", 15.0}, {"phase", 0.0}});
    for (int i = 0; i < 30; ++i) rt.update_reports(1.0 / 60.0);
    ASSERT_EQ(rt.reports.size(), 1u);
    EXPECT_EQ(rt.reports[0].as_dictionary().get("pos").as_vector2(), Vector2(662, 400));
    // A blocked report still ages: 30 frames take half a second from its 15.
    EXPECT_NEAR(rt.reports[0].as_dictionary().get("life").as_float(), 14.5, 1e-9);

    // From here the report is 20 away and on the same side of the wall, so it is collected without
    // having to cross.
    rt.player_pos = Vector2(682, 400);  // round the wall, within 25
    rt.update_reports(1.0 / 60.0);
    EXPECT_TRUE(rt.reports.empty());
    EXPECT_DOUBLE_EQ(rt.xp, 3.0);
}

TEST(Reports, OneFrameOfCollectionsGivesOneGainAndOneSound) {
    Quiet quiet;
    HarmProbe rt;
    rt.xp_mult = 1.24;
    // Keeps the next level far away, so the experience can be read as a plain sum.
    rt.xp_next = 1000.0;
    rt.selected_game_mode = "postal";
    rt.bloodlust = 50.0;
    for (int v : {2, 3, 4})
        rt.reports.push_back(
            Dictionary{{"room", "parking_lot"}, {"pos", rt.player_pos + Vector2(v, 0)}, {"value", v}, {"life", 15.0}});
    rt.reports.push_back(Dictionary{{"room", "market"}, {"pos", rt.player_pos}, {"value", 9}, {"life", 15.0}});
    // Its life of 0.01 is shorter than the 0.02 step, so it expires in this one update, far out of
    // reach.
    rt.reports.push_back(Dictionary{{"room", "parking_lot"}, {"pos", Vector2(100, 600)}, {"value", 1}, {"life", 0.01}});
    rt.update_reports(0.02);
    // The values 2, 3 and 4 add up to 9, and the multiplier makes that 11.16. Bloodlust gains 1
    // for each report, going from 50 to 53.
    EXPECT_NEAR(rt.xp, 9 * 1.24, 1e-9);
    EXPECT_EQ(rt.sound_count("pickup@-18"), 1);
    EXPECT_DOUBLE_EQ(rt.bloodlust, 53.0);
    EXPECT_NE(rt.floater("BLOODLUST +3% // 3 REPORTS FILED"), nullptr);
    // The other room's report neither aged nor moved; the expired one is gone.
    ASSERT_EQ(rt.reports.size(), 1u);
    EXPECT_EQ(rt.reports[0].as_dictionary().get("life").as_float(), 15.0);

    rt.bloodlust = 100.0;
    rt.floaters.clear();
    // The officer now stands on the report left in the market, so this update does collect
    // something, but a full bloodlust has nothing to gain.
    rt.current_room = "market";
    rt.update_reports(0.02);
    EXPECT_TRUE(rt.floaters.empty());            // nothing restored, nothing announced
    EXPECT_EQ(rt.sound_count("pickup@-18"), 1);  // the sound's cool-down still runs
}

TEST(Experience, OneLevelPerGainEvenWhenTheExperienceCoversThree) {
    Quiet quiet;
    HarmProbe rt;
    rt.player_hp = 40.0;
    // The sum covers the first three thresholds, 14, 22 and 32, with 5 to spare. Only 14 is taken,
    // which leaves 59.
    rt.gain_xp(14.0 + 22.0 + 32.0 + 5.0);
    EXPECT_EQ(rt.level, 2);
    EXPECT_EQ(rt.xp_next, 22.0);
    EXPECT_DOUBLE_EQ(rt.xp, 59.0);
    EXPECT_EQ(rt.player_max_hp, 101.0);
    EXPECT_EQ(rt.player_hp, 101.0);
    EXPECT_EQ(rt.upgrades_opened, 1);
    EXPECT_NE(rt.floater("LEVEL UP // FULL HEALTH // +1 MAX HP"), nullptr);

    // While the choice is open nothing more is taken; then one level a gain.
    rt.upgrade_open = true;
    rt.gain_xp(0.0);
    EXPECT_EQ(rt.level, 2);
    rt.upgrade_open = false;
    const double thresholds[] = {32, 44, 59, 78, 101, 130, 166, 210, 265};
    // A gain of zero is enough to spend what is stored: 59 - 22 leaves 37, and the next call takes
    // 32 and leaves 5.
    rt.gain_xp(0.0);
    EXPECT_EQ(rt.level, 3);
    EXPECT_EQ(rt.xp_next, thresholds[0]);
    rt.gain_xp(0.0);
    EXPECT_EQ(rt.level, 4);
    EXPECT_DOUBLE_EQ(rt.xp, 5.0);
    EXPECT_EQ(rt.xp_next, thresholds[1]);
    for (size_t i = 2; i < std::size(thresholds); ++i) {
        // The 5 left over stays in place, so each gain of exactly one threshold buys one level and
        // cannot reach a second.
        rt.gain_xp(rt.xp_next);
        EXPECT_EQ(rt.xp_next, thresholds[i]);
    }

    // In story mode experience piles up past the first threshold of 14 without buying a level.
    HarmProbe story;
    story.selected_game_mode = "story";
    story.gain_xp(100.0);
    EXPECT_EQ(story.level, 1);
    EXPECT_EQ(story.xp, 100.0);
    EXPECT_EQ(story.upgrades_opened, 0);
}

}  // namespace
