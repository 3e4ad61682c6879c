/*
 * Checks the rules that keep an officer's saved equipment, training and prestige usable. Each test
 * builds its own SessionProbe, writes raw values into its save data, calls the runtime's rules
 * directly and compares what they return or leave in the save. The first test covers the duplicate
 * weapon rule alone, the second feeds damaged records to the normalisers, and the third moves a
 * loadout between the active slot and the officer's record in both directions.
 */
#include <gtest/gtest.h>

#include "runtime/session/session_probe.hpp"

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::SessionProbe;

TEST(OfficerRecords, DuplicateWeaponsNeedASling) {
    SessionProbe rt;
    // `emptied` serves twice: it is the expected return value and it tells whether the right hand
    // ends up as "".
    struct Case {
        const char* left;
        const char* right;
        const char* special;
        bool emptied;
    };
    const Case cases[] = {
        {"pistol", "pistol", "ballistic_vest", true},
        {"pistol", "pistol", "gun_sling", false},
        {"flashlight", "flashlight", "", false},  // two tools are fine
        {"pistol", "taser", "", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        // EXPECT failures don't stop the loop, so the trace names the row that failed, such as
        // pistol/taser/.
        SCOPED_TRACE(std::string(c.left) + "/" + c.right + "/" + c.special);
        Dictionary loadout{{"left", c.left}, {"right", c.right}, {"special", c.special}};
        rt.save_data.set("loadout", loadout);
        // The rule edits the dictionary it is given, so the next check reads the right hand from
        // the same `loadout`.
        EXPECT_EQ(rt.enforce_duplicate_weapon_rule(loadout), c.emptied);
        EXPECT_EQ(loadout.get("right").as_string(), c.emptied ? "" : c.right);
    }

    // A sling in an extra slot counts only while the prestige level opens that slot.
    rt.save_data.set("loadout", Dictionary{{"left", "pistol"}, {"right", "pistol"}, {"special", ""}});
    // The sling sits at index 1 and the special slot is empty, so only the extra slot could excuse
    // the two pistols. At prestige 1 that index is still closed, and the rule returns true.
    rt.save("officer_extra_equipment").set("company", Array{"", "gun_sling", "", "", ""});
    rt.save("officer_prestige").set("company", 1);
    EXPECT_TRUE(rt.enforce_duplicate_weapon_rule(rt.save("loadout")));
}

TEST(OfficerRecords, NormalisersRepairWhatTheSaveHolds) {
    SessionProbe rt;
    rt.save_data.set("owned_skins", Array{"company", "mall"});
    rt.save_data.set("officer_loadouts", Dictionary{{"mall", "broken"}});
    // Prestige is held within 0 to 5: -3 becomes 0 and 12 becomes 5.
    rt.save_data.set("officer_prestige", Dictionary{{"company", -3}, {"mall", 12}});
    // Extra equipment always ends with five entries: seven are cut to the first five, and two are
    // padded with empty strings.
    rt.save_data.set("officer_extra_equipment", Dictionary{{"company", Array{"a", "b", "c", "d", "e", "f", "g"}},
                                                           {"mall", Array{"gun_sling", "x"}}});
    // Levels stop at 10, so 12 becomes 10, while flee at 0 and ghost at 4 are both dropped.
    // Equipped then loses flee, ghost and the second pistol_tolland, and keeps the first four left
    // in order. That leaves out paper_pusher, though its skill level stays.
    rt.save_data.set("officer_training",
                     Dictionary{{"mall", Dictionary{{"skills", Dictionary{{"pistol_tolland", 12},
                                                                          {"flee", 0},
                                                                          {"heavy_lifting", 2},
                                                                          {"long_arms", 1},
                                                                          {"hard_head", 1},
                                                                          {"paper_pusher", 1},
                                                                          {"ghost", 4}}},
                                                    {"equipped", Array{"flee", "ghost", "pistol_tolland",
                                                                       "pistol_tolland", "heavy_lifting", "long_arms",
                                                                       "hard_head", "paper_pusher"}}}}});
    // Six entries, one of them a number, must come out as exactly four dictionaries with the named
    // class still first.
    rt.save_data.set("officer_classes",
                     Array{Dictionary{{"name", "CLASS 1"}}, 5, Dictionary(), Dictionary(), Dictionary(), Dictionary()});

    rt.ensure_all_officer_loadouts();
    rt.ensure_all_officer_training();
    rt.ensure_officer_class_slots();

    EXPECT_EQ(rt.save("officer_loadouts").get("mall").as_dictionary(), rt.default_officer_loadout());
    EXPECT_EQ(rt.save("officer_prestige"), (Dictionary{{"company", 0}, {"mall", 5}}));
    EXPECT_EQ(rt.save("officer_extra_equipment").get("company"), Variant(Array{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(rt.save("officer_extra_equipment").get("mall"), Variant(Array{"gun_sling", "x", "", "", ""}));
    EXPECT_FALSE(rt.save("officer_loadouts").has("retro"));  // neither owned, free nor selected

    const Dictionary mall = rt.save("officer_training").get("mall").as_dictionary();
    EXPECT_EQ(
        mall.get("skills"),
        Variant(Dictionary{
            {"heavy_lifting", 2}, {"pistol_tolland", 10}, {"hard_head", 1}, {"long_arms", 1}, {"paper_pusher", 1}}));
    EXPECT_EQ(mall.get("equipped"), Variant(Array{"pistol_tolland", "heavy_lifting", "long_arms", "hard_head"}));
    // No training was stored for company, so its record is created from the default.
    EXPECT_EQ(rt.save("officer_training").get("company").as_dictionary(), rt.default_officer_training());

    EXPECT_EQ(rt.list("officer_classes"),
              (Array{Dictionary{{"name", "CLASS 1"}}, Dictionary(), Dictionary(), Dictionary()}));
}

TEST(OfficerRecords, TheActiveLoadoutAndTheOfficersRecordFollowEachOther) {
    SessionProbe rt;
    // Every item this test equips is owned, so a slot emptied below was not emptied for lack of
    // ownership.
    rt.save_data.set("owned_items", Array{"flashlight", "baton", "ballistic_vest", "pistol"});
    rt.save_data.set("loadout", Dictionary{{"left", "pistol"}, {"right", "baton"}, {"special", "ballistic_vest"}});
    rt.save_active_loadout_to_officer("company");
    EXPECT_EQ(rt.save("officer_loadouts").get("company").dict().get("left").as_string(), "pistol");

    // This record differs from the active loadout, so the result must come from the record. Its
    // special slot holds a pistol and no sling, and both the special slot and the duplicate right
    // hand come back empty.
    rt.save("officer_loadouts")
        .set("company", Dictionary{{"left", "pistol"}, {"right", "pistol"}, {"special", "pistol"}});
    rt.apply_officer_loadout("company");
    const Dictionary fixed{{"left", "pistol"}, {"right", ""}, {"special", ""}};
    EXPECT_EQ(rt.save("loadout"), fixed);
    EXPECT_EQ(rt.save("officer_loadouts").get("company").as_dictionary(), fixed);  // stored back once mended

    rt.apply_officer_loadout("nobody");  // no record: the starter loadout
    EXPECT_EQ(rt.save("loadout"), rt.default_officer_loadout());
}
