/*
 * Unites a base save with other copies so that earned progress is not lost, and checks which
 * fields may grow. Tests call unite, which passes a base and a list of sources to
 * _save_merge_irreversible and gets back a record with the united save, a changed flag and the
 * names of the fields that changed. Lists gain missing entries, counters and ranks take the
 * greater number, and flags stay set once true. Credits are a balance and stay as the base has
 * them.
 */
#include <gtest/gtest.h>

#include "runtime/session/session_probe.hpp"

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::SessionProbe;

namespace {

// The sources are a plain Array, so entries that are not records can be passed in too; a later
// test does that.
Dictionary unite(SessionProbe& rt, const Dictionary& base, const Array& sources) {
    return rt._save_merge_irreversible(base, sources);
}

}  // namespace

TEST(SaveUnion, EarnedProgressIsUnitedAndBalancesStayTheBases) {
    SessionProbe rt;
    const Dictionary base{
        {"credits", 300},
        {"owned_items", Array{"flashlight", "baton", "ballistic_vest"}},
        {"stats", Dictionary{{"runs", 10}, {"best_time", 95.5}}},
        {"backrooms_unlocked", false},
        {"officer_prestige", Dictionary{{"company", 2}}},
        {"menu_credits_found", 40},
    };
    const Dictionary older{
        {"credits", 9000},
        {"owned_items", Array{"baton", "taser"}},
        {"stats", Dictionary{{"runs", 7}, {"best_time", 120.25}, {"wins", "5"}}},
        {"backrooms_unlocked", true},
        {"officer_prestige", Dictionary{{"company", 1}, {"mall", 3}}},
        {"menu_credits_found", -5},
    };
    // Deep copies taken before the call, so a change inside a nested list or record of either
    // argument would also show up in the comparison at the end.
    const Dictionary base_before = base.duplicate(true), older_before = older.duplicate(true);
    const Dictionary result = unite(rt, base, Array{older});
    const Dictionary save = result.get("save").as_dictionary();

    // The base's items come first in their own order, then those it lacks: baton is already there,
    // so only taser is appended.
    EXPECT_EQ(save.get("owned_items"), Variant(Array{"flashlight", "baton", "ballistic_vest", "taser"}));
    EXPECT_EQ(save.get("stats").dict().get("runs").as_int(), 10);
    EXPECT_TRUE(save.get("stats").dict().get("best_time").is_float());
    // The greater of 95.5 and 120.25 wins, and it stays a real number.
    EXPECT_DOUBLE_EQ(save.get("stats").dict().get("best_time").as_float(), 120.25);
    EXPECT_FALSE(save.get("stats").dict().has("wins"));  // text is not a number
    // Credits can be spent, so taking the greater 9000 would hand back what the player had already
    // paid out.
    EXPECT_EQ(save.get("credits").as_int(), 300);
    EXPECT_TRUE(save.get("backrooms_unlocked").as_bool());
    // Ranks are compared officer by officer: company keeps 2 over 1, and mall, unknown to the
    // base, comes in with 3.
    EXPECT_EQ(save.get("officer_prestige"), Variant(Dictionary{{"company", 2}, {"mall", 3}}));
    EXPECT_EQ(save.get("menu_credits_found").as_int(), 40);
    EXPECT_TRUE(result.get("changed").as_bool());
    // Only fields whose value changed are named, here in alphabetical order, not the base's.
    // menu_credits_found took part, but 40 beat -5, so it is absent.
    EXPECT_EQ(result.get("fields"), Variant(Array{"backrooms_unlocked", "officer_prestige", "owned_items", "stats"}));

    EXPECT_EQ(base, base_before);  // neither argument changes
    EXPECT_EQ(older, older_before);
}

TEST(SaveUnion, NothingIsTakenBackAndIdentityKeepsKinds) {
    SessionProbe rt;
    const Dictionary base{
        {"owned_skins", Array{"company", "mall"}},
        {"achievements_unlocked", Array{"first_shift", 3}},
        {"backrooms_unlocked", true},
        {"training_migration_version", 1},
        {"stats", Dictionary{{"best_run_score", 800}}},
    };
    const Dictionary partial{
        {"owned_skins", Array{"company"}},
        {"achievements_unlocked", Array{"3", 3.0, Dictionary{{"a", 1}}, Dictionary{{"a", 1}}}},
        {"backrooms_unlocked", false},
        {"training_migration_version", 0},
        {"stats", Dictionary{{"best_run_score", 200}}},
    };
    const Dictionary result = unite(rt, base, Array{partial});
    const Dictionary save = result.get("save").as_dictionary();
    EXPECT_EQ(save.get("owned_skins"), Variant(Array{"company", "mall"}));
    // The text "3" and the real 3.0 are entries of their own beside the integer 3; a record once.
    EXPECT_EQ(save.get("achievements_unlocked").as_array().size(), 5u);
    EXPECT_TRUE(save.get("backrooms_unlocked").as_bool());
    // A source from before the refund must not lower this marker, or the refund could be paid
    // again on the next load.
    EXPECT_EQ(save.get("training_migration_version").as_int(), 1);
    EXPECT_EQ(save.get("stats").dict().get("best_run_score").as_int(), 800);
    EXPECT_EQ(result.get("fields"), Variant(Array{"achievements_unlocked"}));

    // Uniting a save with itself must report no change, so changed is false and no field is named.
    const Dictionary same = unite(rt, base, Array{base});
    EXPECT_FALSE(same.get("changed").as_bool());
    EXPECT_TRUE(same.get("fields").as_array().empty());
}

TEST(SaveUnion, TrainingRanksRiseAndTheEquippedListStays) {
    SessionProbe rt;
    const Dictionary base{
        {"officer_training", Dictionary{{"company", Dictionary{{"skills", Dictionary{{"heavy_lifting", 1}}},
                                                               {"equipped", Array{"heavy_lifting"}}}}}}};
    const Dictionary source{
        {"officer_training",
         Dictionary{{"company", Dictionary{{"skills", Dictionary{{"heavy_lifting", 3}, {"flee", -2}}},
                                           {"equipped", Array{"flee"}}}},
                    {"mall", Dictionary{{"equipped", Array{"flee"}}}},
                    {"broken", 7}}}};
    const Dictionary result = unite(rt, base, Array{source});
    const Dictionary training = result.get("save").dict().get("officer_training").as_dictionary();
    // heavy_lifting rises from 1 to 3, flee at -2 adds no entry, and the equipped list is the
    // base's, not the source's.
    EXPECT_EQ(training.get("company"),
              Variant(Dictionary{{"skills", Dictionary{{"heavy_lifting", 3}}}, {"equipped", Array{"heavy_lifting"}}}));
    // A new row gains an empty skills record and the source's equipped list.
    EXPECT_EQ(training.get("mall"), Variant(Dictionary{{"skills", Dictionary()}, {"equipped", Array{"flee"}}}));
    // The row is a number where a record belongs, so it is left out without stopping the rows
    // beside it.
    EXPECT_FALSE(training.has("broken"));
    EXPECT_EQ(result.get("fields"), Variant(Array{"officer_training.skills"}));
}

TEST(SaveUnion, SourcesOverlayInOrderAndNonFiniteNumbersNeverWin) {
    SessionProbe rt;
    const Dictionary base{{"stats", Dictionary{{"runs", 2}}}, {"onboarding_runs", 1}};
    const Array sources{
        Dictionary{{"stats", Dictionary{{"runs", INFINITY}, {"wins", std::nan("")}}}},
        Dictionary{{"stats", Dictionary{{"runs", 5}}}, {"onboarding_runs", 2}},
        "not a save",
        Dictionary{{"stats", Dictionary{{"runs", 4}}}, {"onboarding_runs", 9}},
    };
    // runs goes from 2, past infinity, to 5, past the text entry, and stays 5 against the later 4.
    // onboarding_runs climbs 1, 2, 9.
    const Dictionary save = unite(rt, base, sources).get("save").as_dictionary();
    // The whole record is compared, so this also shows that NaN did not create a wins key.
    EXPECT_EQ(save.get("stats"), Variant(Dictionary{{"runs", 5}}));
    EXPECT_EQ(save.get("onboarding_runs").as_int(), 9);
}
