// Run performance: score, rating, points and calling card of a finished run; the saved totals;
// the run status tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "runtime/combat/combat_probe.hpp"

namespace {

using combat_test::Array;
using combat_test::CombatProbe;
using combat_test::Dictionary;

// A standard victory of 180 s with 30 kills at level 5, full health and no damage taken, on a map
// and with hands that earn no calling card of their own.
void standard_victory(CombatProbe& rt) {
    // Every row of the score and calling-card tables starts from these values and its setup then
    // overrides single fields, so a change here moves most of the expected numbers below.
    rt.selected_game_mode = "standard";
    rt.selected_difficulty = "standard";
    rt.selected_map = "southside_quickmart";
    rt.set_loadout("pistol", "taser");
    rt.kills = 30;
    rt.level = 5;
    rt.player_max_hp = 110;
    // Health equal to the maximum earns the whole health part of a victory, 450. The half-health
    // row with 55 of 110 loses 225 of it: 4174 - 225 = 3949.
    rt.player_hp = 110;
    rt.run_damage_taken = 0;
}

// The expected values trace one sum: what the run earned, less a deduction of 1.2 per point of
// damage taken, held to at most 900, then the difficulty's factor, rounding and a floor at zero.
// 100 damage costs 120 (4174 to 4054), while 5000 damage would cost 6000 and costs 900 (3274).
// Rating and points then follow from the finished score.
TEST(RunPerformance, ScoreRatingPointsAndCardOfOneTable) {
    struct Case {
        std::string name;
        std::function<void(CombatProbe&)> setup;
        bool victory;
        // Seconds, worth 1.8 each: 180 s gives 324. A NaN time drops just that part, 4174 - 324 =
        // 3850, and must not spread into the rest of the sum.
        double base_time;
        // The difficulty scales the whole sum: nightmare_raid gives 4174 x 3 = 12522, and weenie
        // gives 4174 x 0.78 = 3255.72, rounded to 3256.
        int64_t score;
        std::string rating;
        // Score divided by 18, rounded to the nearest whole number and capped at 600: 4174 / 18 =
        // 231.9 gives 232, while 12522 / 18 = 695.7 gives 600.
        int64_t points;
        std::string card;
    };
    // Most rows change one thing, so the distance from 4174 is the worth of that thing. 26 fixed
    // incidents add 2470, or 95 each; a story victory adds 700; the expedition's bosses, secret
    // and integrity add 1620 together; the site's tasks and shift score add 450 together.
    const std::vector<Case> cases = {
        {"worked example", [](CombatProbe&) {}, true, 180, 4174, "B", 232, "Officer"},
        {"deduction capped at 900", [](CombatProbe& r) { r.run_damage_taken = 5000; }, true, 180, 3274, "C", 182,
         "Officer"},
        {"deduction below the cap", [](CombatProbe& r) { r.run_damage_taken = 100; }, true, 180, 4054, "B", 225,
         "Officer"},
        {"half health", [](CombatProbe& r) { r.player_hp = 55; }, true, 180, 3949, "B", 219, "Officer"},
        {"floor at zero",
         [](CombatProbe& r) {
             // With no kills, level 1 and no victory only the time is left: 100 s gives 180, less
             // the capped 900 is -720, which must come out as 0.
             r.kills = 0;
             r.level = 1;
             r.run_damage_taken = 2000;
         },
         false, 100, 0, "-F", 0, "Officer"},
        {"nightmare raid triples", [](CombatProbe& r) { r.selected_difficulty = "nightmare_raid"; }, true, 180, 12522,
         "+S", 600, "SECURITRONCORVANE"},
        {"weenie scales down", [](CombatProbe& r) { r.selected_difficulty = "weenie"; }, true, 180, 3256, "C", 181,
         "Trainee"},
        {"+S below 7600 is The One", [](CombatProbe& r) { r.run_incidents_fixed = 26; }, true, 180, 6644, "+S", 369,
         "The One"},
        {"points stop at 600 from 599.5 x 18",
         [](CombatProbe& r) {
             // Clearing kills and level leaves time alone, as full health pays nothing in a lost
             // run. 5995 x 1.8 = 10791, and 10791 / 18 is exactly 599.5, which rounds up to 600.
             r.kills = 0;
             r.level = 1;
         },
         false, 5995, 10791, "+S", 600, "SECURITRONCORVANE"},
        {"points just below the cap",
         [](CombatProbe& r) {
             // The neighbour on the other side of the rounding: 5994.4 x 1.8 = 10789.92 becomes
             // 10790, and 10790 / 18 = 599.44 rounds down to 599.
             r.kills = 0;
             r.level = 1;
         },
         false, 5994.4, 10790, "+S", 599, "SECURITRONCORVANE"},
        {"endless pays time", [](CombatProbe& r) { r.selected_game_mode = "endless"; }, false, 600, 4120, "B", 229,
         "Officer"},
        {"story victory bonus", [](CombatProbe& r) { r.selected_game_mode = "story"; }, true, 180, 4874, "B", 271,
         "Officer"},
        {"backrooms rooms",
         [](CombatProbe& r) {
             r.selected_game_mode = "backrooms";
             r.backrooms_room_count = 10;
         },
         false, 100, 2480, "C", 138, "Officer"},
        {"expedition",
         [](CombatProbe& r) {
             r.selected_game_mode = "expedition";
             r.expedition_run = true;
             r.expedition_state = Dictionary{
                 {"bosses_defeated", Array{"a", "b"}}, {"secrets_found", Array{"s"}}, {"objective_integrity", 140.0}};
         },
         true, 180, 5794, "A", 322, "Officer"},
        {"renovation site",
         [](CombatProbe& r) {
             r.selected_game_mode = "unarmed";
             r.selected_map = "the_accordium";
             r.accordium_state = Dictionary{{"tasks_completed", 3}, {"shift_score", 200.0}};
         },
         true, 180, 4624, "B", 257, "Officer"},
        {"non-finite time counts nothing", [](CombatProbe&) {}, true, std::nan(""), 3850, "B", 214, "Officer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatProbe rt;
        standard_victory(rt);
        // The row's setup has to come after the baseline, which would otherwise overwrite its
        // kills, level, map or difficulty.
        c.setup(rt);
        const Dictionary p = rt.calculate_global_run_performance(c.victory, c.base_time);
        EXPECT_EQ(p.get("score").as_int(), c.score);
        EXPECT_EQ(p.get("rating").as_string(), c.rating);
        EXPECT_EQ(p.get("points").as_int(), c.points);
        EXPECT_EQ(p.get("calling_card").as_string(), c.card);
        // The kind of the stored value matters as well as its size: fractional factors go into the
        // score, yet it must leave as an integer.
        EXPECT_TRUE(p.get("score").is_int());
    }
}

// Each threshold belongs to the better rating: 6500 is already +S and 6499 still A, 1200 is D and
// 1199 is -F.
TEST(RunPerformance, RatingThresholds) {
    CombatProbe rt;
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {6500, "+S"}, {6499, "A"}, {5000, "A"}, {3600, "B"}, {2400, "C"}, {1200, "D"}, {1199, "-F"}, {0, "-F"},
    };
    for (const auto& [score, rating] : cases) EXPECT_EQ(rt.global_rating_for_score(score), rating) << score;
}

// One probe is finalized three times, so each step builds on the saved totals of the step before
// it.
TEST(RunPerformance, FinalizingAddsThePointsAndKeepsTheBestScore) {
    CombatProbe rt;
    standard_victory(rt);
    // The stored best of 5000 lies above the first run's 4174 and below the second's 12522, so one
    // run must leave it alone and the other must replace it.
    rt.save_data["stats"] =
        Dictionary{{"performance_points", 100}, {"best_run_score", 5000}, {"total_kills", 40}, {"wins", 2}};
    const Dictionary first = rt.finalize_global_run_performance(true, 180);
    EXPECT_EQ(first.get("points").as_int(), 232);
    Dictionary stats = rt.save_data.get("stats").as_dictionary();
    EXPECT_EQ(stats.get("performance_points").as_int(), 332);
    EXPECT_EQ(stats.get("best_run_score").as_int(), 5000);
    // Report points come from the saved totals: 200 for kills, 200 for wins and the 332
    // performance points, 732 in all. The 30 kills of this run are not in the sum, since
    // finalizing leaves total_kills at 40.
    EXPECT_EQ(rt.report_points(), 40 * 5 + 2 * 100 + 332);

    // The same run at three times the score earns the capped 600 points, so the total goes from
    // 332 to 932.
    rt.selected_difficulty = "nightmare_raid";
    rt.finalize_global_run_performance(true, 180);
    stats = rt.save_data.get("stats").as_dictionary();
    EXPECT_EQ(stats.get("performance_points").as_int(), 932);
    EXPECT_EQ(stats.get("best_run_score").as_int(), 12522);

    // A save without stats gets them.
    rt.save_data.erase("stats");
    rt.finalize_global_run_performance(false, 0);
    EXPECT_TRUE(rt.save_data.get("stats").as_dictionary().has("best_run_score"));
}

// Several rules can hold for one run, so the order in which they are asked decides the card. Rows
// such as grenade with shotgun, or baton with shotgun, meet two rules on purpose and pin which one
// wins. Moving a rule can change a card without any threshold changing.
TEST(CallingCards, FirstRuleThatHoldsNamesTheRun) {
    struct Case {
        std::string name;
        std::function<void(CombatProbe&)> setup;
        std::string card;
    };
    auto hands = [](std::string l, std::string r, int64_t kills) {
        // Captured by value because the returned function runs later, in the loop, when the
        // parameters of the outer call are gone.
        return [=](CombatProbe& rt) {
            rt.set_loadout(l, r);
            rt.kills = kills;
        };
    };
    const std::vector<Case> cases = {
        {"bare hands, 20 kills", hands("", "", 20), "Officer. FISTS."},
        {"bare hands, 10 kills", hands("", "", 10), "Kick Boxer"},
        {"bare hands, 7 kills", hands("", "", 7), "Officer"},
        {"shotgun before any melee card", hands("baton", "shotgun", 14), "BOOMSTICK"},
        {"baton", hands("baton", "pistol", 14), "The Stick"},
        {"scythe", hands("pistol", "scythe", 12), "Make em bleed"},
        {"sword is melee", hands("medieval_sword", "pistol", 28), "Security Brutality"},
        {"explosives first", hands("grenade", "shotgun", 18), "Demolition Expert"},
        {"ninety kills", hands("pistol", "taser", 90), "It must die."},
        {"two bosses", [](CombatProbe& r) { r.run_boss_kills = 2; }, "It must die."},
        {"two police calls", [](CombatProbe& r) { r.run_police_calls = 2; }, "Bad Cop"},
        {"vampires", [](CombatProbe& r) { r.run_kill_types["vampire"] = 5; }, "Vampire Slayer"},
        {"ghosts", [](CombatProbe& r) { r.run_kill_types["ghost"] = 6; }, "Ghost Hunter"},
        {"paranormal kills",
         [](CombatProbe& r) {
             // Three kinds add up to eight paranormal kills, while the three ghosts alone stay
             // short of the Ghost Hunter card that six earn.
             r.run_kill_types["ghost"] = 3;
             r.run_kill_types["demon"] = 3;
             r.run_kill_types["spectral_supervisor"] = 2;
         },
         "Spiritual Detective"},
        {"the archive", [](CombatProbe& r) { r.selected_map = "paranormal_archive"; }, "Spiritual Detective"},
        {"unsecured zombies",
         [](CombatProbe& r) {
             r.selected_game_mode = "unsecured";
             r.run_kill_types["zombie"] = 12;
             r.run_kill_types["zombie_dog_hound"] = 8;
         },
         "Zombie Annihilator"},
        {"corrupted backrooms",
         [](CombatProbe& r) {
             r.selected_game_mode = "backrooms";
             r.backrooms_corruption = 0.7;
         },
         "Corrupted"},
        {"postal",
         [](CombatProbe& r) {
             r.selected_game_mode = "postal";
             r.kills = 20;
         },
         "Evil"},
        {"peace keeper", [](CombatProbe& r) { r.kills = 3; }, "Peace Keeper"},
        {"mall cop", [](CombatProbe& r) { r.selected_map = "corvane_plaza"; }, "Mall cop"},
        {"trainer",
         [](CombatProbe& r) {
             // Four equipped skills earn the card at the baseline's level 5. The next row has the
             // same skills at level 3 and falls back to Officer.
             r.equipped_skills = Array{"a", "b", "c", "d"};
         },
         "Trainer"},
        {"trainer needs level 4",
         [](CombatProbe& r) {
             r.equipped_skills = Array{"a", "b", "c", "d"};
             r.level = 3;
         },
         "Officer"},
        {"director", [](CombatProbe& r) { r.save_data["selected_skin"] = "director_zero"; }, "SECURITRONCORVANE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatProbe rt;
        standard_victory(rt);
        c.setup(rt);
        // Score, rating and victory are passed in fixed, so 4000 and B keep the score-based cards
        // out and the row's setup alone decides.
        EXPECT_EQ(rt.calling_card_for_run(4000, "B", true), c.card);
    }
}

// Compares the whole list, so a missing tag, an extra one or a different order fails the row.
TEST(RunStatuses, TagsOfTheComingOrRunningShift) {
    struct Case {
        std::string name;
        std::function<void(CombatProbe&)> setup;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {"weenie by day", [](CombatProbe& r) { r.selected_shift_start_hour = 10; }, {"WEENIE HUT", "NO REPORTS"}},
        {"weenie at night", [](CombatProbe& r) { r.selected_shift_start_hour = 22; }, {"WEENIE HUT", "CREEPY..."}},
        {"flashlight and radio",
         [](CombatProbe& r) {
             // Rows that are not about the weenie tags must set the difficulty, because the
             // probe's default yields WEENIE HUT.
             r.selected_difficulty = "standard";
             r.set_loadout("flashlight", "radio");
         },
         {"UNARMED"}},
        {"nothing to report", [](CombatProbe& r) { r.selected_difficulty = "standard"; }, {"NORMAL-ish"}},
        {"raid at night",
         [](CombatProbe& r) {
             r.selected_difficulty = "raid";
             r.selected_shift_start_hour = 22;
         },
         {"UNDERSTAFFED", "CRIME CENTRAL", "OFFICERS DOWN", "CREEPY...", "EXTRA DIMENSIONAL", "RAID"}},
        {"endless",
         [](CombatProbe& r) {
             r.selected_difficulty = "standard";
             r.selected_game_mode = "endless";
         },
         {"UNDERSTAFFED", "OFFICERS DOWN"}},
        {"combo and skills",
         [](CombatProbe& r) {
             r.selected_difficulty = "standard";
             r.set_loadout("shotgun", "pistol");
             r.equipped_skills = Array{"fitness_test", "long_arms"};
         },
         {"FULLY LOADED", "TRAINED 2/4"}},
        {"dual wield with the sling",
         [](CombatProbe& r) {
             r.selected_difficulty = "standard";
             r.set_loadout("pistol", "pistol", "gun_sling");
             // The tags follow the builder's own order, not this list's: TRAUMA PLATES comes
             // before AMMO BELT. The sling adds no tag of its own here.
             r.special_equipment = {"gun_sling", "ammo_belt", "trauma_plates"};
         },
         {"DUAL WIELD", "TRAUMA PLATES", "AMMO BELT"}},
        {"a chew runs",
         [](CombatProbe& r) {
             r.selected_difficulty = "standard";
             r.shift_chew_effect = "overtime_rush";
             r.shift_chew_timer = 3.0;
         },
         {"OVERTIME RUSH"}},
        {"backrooms",
         [](CombatProbe& r) {
             r.selected_difficulty = "standard";
             r.selected_game_mode = "backrooms";
             // The percentage is cut off, not rounded: 0.377 shows as 37%.
             r.backrooms_corruption = 0.377;
         },
         {"UNDERSTAFFED", "OFFICERS DOWN", "CORRUPTION 37%"}},
        {"expedition",
         [](CombatProbe& r) {
             r.selected_difficulty = "standard";
             r.selected_game_mode = "expedition";
             // The theme is put in upper case for its tag, so tomb reads TOMB.
             r.expedition_map = Dictionary{{"theme", "tomb"}};
         },
         {"EXPEDITION", "TOMB", "THEME PPE ISSUED"}},
        {"in a shift the clock decides",
         [](CombatProbe& r) {
             r.screen = "game";
             r.selected_difficulty = "standard";
             r.selected_shift_start_hour = 14;
             // An hour of the shift lasts 30 s, so 180 s moves the clock from 14:00 to 20:00, and
             // that hour brings the night tag.
             r.elapsed = 180;  // 14:00 + 6 h
         },
         {"CREEPY..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatProbe rt;
        rt.set_loadout("pistol", "baton");
        // Pistol with baton at ten in the morning adds no tag by itself, as the NORMAL-ish row
        // shows, so what a row expects comes from its own setup and the difficulty.
        rt.selected_shift_start_hour = 10;
        c.setup(rt);
        std::vector<std::string> tags;
        for (const plume::Variant& t : rt.build_run_statuses()) tags.push_back(t.as_string());
        EXPECT_EQ(tags, c.tags);
    }
}

}  // namespace
