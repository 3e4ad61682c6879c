/*
 * Ends shifts by calling end_run directly and checks the pay, the summary, the stats and the saves
 * that follow, then the shift clock's texts and the way back from the summary screen. The pay
 * tests start a run first and then overwrite its kills and time, so the amounts follow from known
 * inputs and no frame has to be stepped. Mode, map and co-op state go in before the start, while
 * results such as scores and server points go in between the start and the end. The clock and
 * summary tests start no run and set the fields they need by hand.
 */
#include <gtest/gtest.h>

#include "runtime/session/run_probe.hpp"

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::RunProbe;

namespace {

// A solo shift under way, as the run start leaves it.
void in_shift(RunProbe& rt, const char* mode, const char* difficulty, int64_t kills, double elapsed) {
    // Mode, difficulty and loadout come before start_game, which builds the run from them. Kills
    // and elapsed come after it, so that the start cannot overwrite them.
    rt.selected_game_mode = mode;
    rt.selected_difficulty = difficulty;
    rt.set_loadout("flashlight", "baton", "ballistic_vest");
    rt.start_game();
    rt.kills = kills;
    rt.elapsed = elapsed;
    // Calls and sounds from the start are dropped, so a test can compare the whole list with what
    // the ending alone produced.
    rt.calls.clear();
    rt.sounds.clear();
}

// Reads the balance in memory: the probe's save_game just counts, so nothing here reaches a disk.
int64_t credits(const RunProbe& rt) { return rt.number("credits"); }

}  // namespace

TEST(RunEnd, WorkedExamplePaysTheEasyPatrolAndTheSummaryShowsIt) {
    RunProbe rt;
    in_shift(rt, "standard", "weenie", 40, 200.0);
    // Taken after the start, so the difference holds what the ending paid and nothing else.
    const int64_t before = credits(rt);
    const int64_t saves = rt.saves;
    rt.end_run(true);

    // Base time 180; (80 + 45) x 0.7 = 87.5 -> 88; won + 175.
    EXPECT_EQ(credits(rt) - before, 263);
    // The 80 is two points for each of 40 kills, the 45 is one for each whole four seconds of 180,
    // and the 175 is the 250 win bonus at the same 0.7 rate.
    const Dictionary& s = rt.last_summary;
    // The exact size makes a key added to or dropped from the summary fail here, so change this
    // number along with the summary.
    EXPECT_EQ(s.size(), 26u);
    EXPECT_EQ(s.get("earned"), Variant(263));
    EXPECT_EQ(s.get("victory"), Variant(true));
    EXPECT_EQ(s.get("kills"), Variant(40));
    EXPECT_EQ(s.get("time"), Variant(180.0));
    EXPECT_EQ(s.get("deductions"), Variant(0));
    // -1 and the empty map name mark modes that this shift was not played in, which keeps them
    // apart from a real score of 0.
    EXPECT_EQ(s.get("accordium_score"), Variant(-1));
    EXPECT_EQ(s.get("expedition_integrity"), Variant(-1));
    EXPECT_EQ(s.get("expedition_map"), Variant(""));
    EXPECT_EQ(s.get("calling_card").as_string().empty(), false);

    EXPECT_EQ(rt.stat("wins"), 1);
    EXPECT_EQ(rt.stat("total_kills"), 40);
    // The record takes the capped 180 s and not the 200 s on the run clock.
    EXPECT_DOUBLE_EQ(rt.save("stats").get("best_time").as_float(), 180.0);
    EXPECT_TRUE(rt.list("difficulty_clears").has("weenie"));
    // Saved before the call returns (the achievements the clear unlocks save too).
    EXPECT_GT(rt.saves, saves);
    EXPECT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"victory@-3"});
}

TEST(RunEnd, PayRoundsHalvesAwayAndCountsOnlyTheShiftLength) {
    struct Case {
        const char* name;
        const char* mode;
        const char* difficulty;
        int64_t kills;
        double elapsed;
        bool victory;
        int64_t earned;
        double time;
    };
    const Case cases[] = {
        {"87.5 rounds up", "standard", "weenie", 40, 200.0, false, 88, 180.0},
        {"88.2 rounds down", "standard", "weenie", 43, 160.0, false, 88, 160.0},
        {"86.8 rounds up", "standard", "weenie", 40, 179.0, false, 87, 179.0},
        {"the time share counts whole four seconds", "standard", "standard", 0, 7.99, false, 1, 7.99},
        {"an overtime shift is paid for its length", "standard", "standard", 10, 300.0, false, 65, 180.0},
        {"endless counts its full time", "endless", "standard", 10, 300.0, false, 119, 300.0},  // 95 x 1.25
        {"a win at full rate adds 250", "standard", "standard", 0, 0.0, true, 250, 0.0},
    };
    // A new runtime per case starts with no credits, so the balance can be compared with the pay
    // directly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunProbe rt;
        in_shift(rt, c.mode, c.difficulty, c.kills, c.elapsed);
        rt.end_run(c.victory);
        EXPECT_EQ(rt.last_summary.get("earned"), Variant(c.earned));
        EXPECT_EQ(credits(rt), c.earned);
        EXPECT_DOUBLE_EQ(rt.last_summary.get("time").as_float(), c.time);
    }
}

TEST(RunEnd, CoopPaysTheServersPointsAndOnlyTheVictoryBonusTakesTheFullMultiplier) {
    RunProbe rt;
    // Set before in_shift, so the run already starts as a co-op one.
    rt.mp_game_active = true;
    // Prestige and the camera together supply the 1.2 in the victory bonus; the server's points
    // and the time share are paid without it and without the 0.7.
    rt.save("officer_prestige").set("company", 1);
    rt.save("officer_extra_equipment").set("company", Array{"body_camera", "", "", "", ""});
    in_shift(rt, "standard", "weenie", 3, 100.0);
    // The server's 17 differs from the 3 local kills on purpose: the summary must show 17, and
    // neither count adds pay beyond the server's points.
    rt.mp_authoritative_kills = 17;
    rt.mp_authoritative_reward_points = 40;
    rt.end_run(true);
    // 40 + floor(100 / 4) x 1.0, then 250 x 0.7 x 1.2 = 210.
    EXPECT_EQ(rt.last_summary.get("earned"), Variant(40 + 25 + 210));
    EXPECT_EQ(rt.last_summary.get("kills"), Variant(17));

    RunProbe negative;
    negative.mp_game_active = true;
    in_shift(negative, "standard", "standard", 0, 40.0);
    // Negative points count as 0 and do not eat into the time share, so floor(40 / 4) = 10 is
    // still paid.
    negative.mp_authoritative_reward_points = -500;
    negative.end_run(false);
    EXPECT_EQ(negative.last_summary.get("earned"), Variant(10));
}

TEST(RunEnd, AccordiumAndExpeditionTermsComeFromTheirModes) {
    RunProbe acc;
    acc.selected_map = "the_accordium";
    in_shift(acc, "unarmed", "standard", 0, 100.0);
    // The probe's accordium_finalize_shift_score returns this dictionary, so the score, rating and
    // bonus below show that the summary was filled from that call's result.
    acc.accordium_score = Dictionary{{"score", 410}, {"rating", "B"}, {"bonus", 30}};
    // The deductions far exceed what 100 seconds can earn. Pay stops at 0, yet the summary reports
    // the full 5000.
    acc.accordium_state = Dictionary{{"run_deductions", 5000}, {"tasks_completed", 6}};
    acc.end_run(false);
    EXPECT_TRUE(acc.called("accordium_finalize_shift_score(false)"));
    EXPECT_EQ(acc.last_summary.get("earned"), Variant(0));  // never below nothing
    EXPECT_EQ(acc.last_summary.get("deductions"), Variant(5000));
    EXPECT_EQ(acc.last_summary.get("accordium_score"), Variant(410));
    EXPECT_EQ(acc.last_summary.get("accordium_rating"), Variant("B"));
    EXPECT_EQ(acc.last_summary.get("accordium_bonus"), Variant(30));
    EXPECT_EQ(acc.last_summary.get("accordium_tasks"), Variant(6));

    RunProbe exp;
    exp.selected_map = "tomb";
    // No kills and no time leave just the victory bonus, so the mode's 1.75 rate can be read off
    // it.
    in_shift(exp, "expedition", "standard", 0, 0.0);
    exp.expedition_run = true;
    exp.expedition_state =
        Dictionary{{"completion_bonus", 120}, {"bosses_defeated", Array{"a", "b"}}, {"secrets_found", Array{"s"}}};
    exp.end_run(true);
    // The completion bonus is added unscaled: at the 1.75 rate the 120 would have become 210.
    EXPECT_EQ(exp.last_summary.get("earned"), Variant(438 + 120));  // 250 x 1.75 = 437.5
    EXPECT_EQ(exp.last_summary.get("expedition_map"), Variant("tomb"));
    EXPECT_EQ(exp.last_summary.get("expedition_bosses"), Variant(2));
    EXPECT_EQ(exp.last_summary.get("expedition_secrets"), Variant(1));
    // The state above holds no integrity value, and an expedition then reports 100, not the -1 of
    // other modes.
    EXPECT_EQ(exp.last_summary.get("expedition_integrity"), Variant(100));
}

TEST(RunEnd, ASecondEndInTheSameFrameLeavesTheFirstResult) {
    RunProbe rt;
    in_shift(rt, "standard", "standard", 12, 90.0);
    rt.end_run(false);
    // A deep copy, because a plain one could share its contents with last_summary and would then
    // change along with it.
    const Dictionary first = rt.last_summary.duplicate(true);
    const int64_t paid = credits(rt);
    const int64_t saves = rt.saves;
    // The opposite verdict is passed so that a second ending that got through would show up in the
    // victory flag, the pay and the wins.
    rt.end_run(true);
    EXPECT_EQ(rt.last_summary, first);
    EXPECT_EQ(credits(rt), paid);
    EXPECT_EQ(rt.stat("wins"), 0);
    EXPECT_EQ(rt.saves, saves);
}

// The clock spreads a shift's seconds over its hours. Standard fits six hours into 180 s, so 90 s
// after 10 PM is 1 AM. Unsecured fits sixteen into 300 s, so 299 s is about 15 h 57 min after 8
// AM, or 11:57 PM. Expeditions show elapsed time instead: fractions are cut off and minutes run
// past 60, so 3725 s reads 62:05.
TEST(ShiftClock, TextsPerModeAndHour) {
    struct Case {
        const char* mode;
        const char* map;
        int64_t hour;
        double seconds;
        const char* clock;
        const char* end;
    };
    const Case cases[] = {
        {"standard", "corvane_plaza", 22, 0, "10:00 PM", "4:00 AM"},
        {"standard", "corvane_plaza", 22, 90, "1:00 AM", "4:00 AM"},
        {"standard", "corvane_plaza", 22, 500, "4:00 AM", "4:00 AM"},  // capped at the shift's length
        {"unarmed", "grand_hotel", 14, 0, "2:00 PM", "10:00 PM"},
        {"unarmed", "the_accordium", 18, 0, "6:00 PM", "7:00 AM"},
        {"unsecured", "corvane_plaza", 8, 299, "11:57 PM", "MIDNIGHT // LOCKED"},
        {"unsecured", "corvane_plaza", 8, 300, "12:00 AM", "MIDNIGHT // LOCKED"},
        {"unsecured", "corvane_plaza", 8, 900, "12:00 AM", "MIDNIGHT // LOCKED"},
        {"story", "story_city_01", 18, 210, "7:10 PM", "MISSION END"},
        {"expedition", "tomb", 20, 65.9, "FIELD 1:05", "EXTRACTION"},
        {"expedition", "tomb", 20, 3725, "FIELD 62:05", "EXTRACTION"},
        {"endless", "corvane_plaza", 6, 60, "6:00 AM", "RELIEF UNKNOWN"},
        {"postal", "corvane_plaza", 20, 0, "8:00 PM", "2:00 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.seconds));
        RunProbe rt;
        rt.selected_game_mode = c.mode;
        rt.selected_map = c.map;
        rt.selected_shift_start_hour = c.hour;
        // No run is started here, so the length must be set by hand, and after the mode, which
        // decides where it comes from.
        rt.shift_length = rt.selected_game_mode == "unarmed" ? rt.get_unarmed_shift_duration()
                                                             : rt.get_game_mode_def().get("duration", 180.0).as_float();
        EXPECT_EQ(rt.get_shift_time(c.seconds), c.clock);
        EXPECT_EQ(rt.get_shift_end_time(), c.end);
    }
}

TEST(RunSummary, FileReportReturnsToTheLobbyUnreadyOrToTheMenu) {
    struct Case {
        bool in_lobby;
        const char* lobby_status;  // "" leaves the key out
        const char* screen;
        const char* status;
    };
    const Case cases[] = {
        {false, "", "menu", "OFFLINE"},
        {true, "", "multiplayer_lobby", "LOBBY READY FOR ANOTHER SHIFT"},
        {true, "lobby", "multiplayer_lobby", "LOBBY READY FOR ANOTHER SHIFT"},
        {true, "in_game", "multiplayer_lobby", "SAVING PREVIOUS SHIFT // LOBBY REOPENS AUTOMATICALLY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.lobby_status);
        RunProbe rt;
        rt.screen = "summary";
        // The flags start in the state that the return must undo; left at their defaults, the
        // checks below could pass without any reset.
        rt.menu_ui_minimized = true;
        rt.mp_in_lobby = c.in_lobby;
        rt.mp_game_active = c.in_lobby;
        rt.mp_ready = rt.mp_ready_authoritative = rt.mp_ready_desired = true;
        rt.mp_ready_pending_action = "ready";
        if (*c.lobby_status) rt.mp_lobby.set("status", c.lobby_status);
        // A press on the button does nothing; its release acts.
        EXPECT_FALSE(rt.handle_summary_input(plume::TouchEvent{0, {640, 630}, true}));
        // True tells the caller that the release was used.
        EXPECT_TRUE(rt.handle_summary_input(plume::TouchEvent{0, {640, 630}, false}));
        EXPECT_EQ(rt.screen, c.screen);
        EXPECT_EQ(rt.mp_status, c.status);
        // One click for the press and release together, so the press was silent.
        EXPECT_EQ(rt.sounds, std::vector<std::string>{"click@-8"});
        // The lobby path clears all readiness so that the next shift needs a new ready; the menu
        // path restores the minimized menu instead.
        if (c.in_lobby) {
            EXPECT_FALSE(rt.mp_game_active || rt.mp_ready || rt.mp_ready_authoritative || rt.mp_ready_desired);
            EXPECT_EQ(rt.mp_ready_pending_action, "");
        } else {
            EXPECT_FALSE(rt.menu_ui_minimized);
        }
        // The handler acts while the summary is showing, so a repeated release at the same spot
        // cannot file the report twice.
        EXPECT_FALSE(rt.handle_summary_input(plume::TouchEvent{0, {640, 630}, false}));  // off the summary now
    }
}
