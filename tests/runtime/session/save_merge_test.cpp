/*
 * Loads and merges save copies into the live record of a SessionProbe and checks what comes out.
 * Copies come from fixtures or are built inline. Some tests go through load, which resets the
 * record to the defaults first; others call merge_save on a record with values set beforehand, to
 * see which live values survive. One goes through _apply_runtime_save_snapshot, which replaces the
 * live save as a whole. The cases cover refunds for old upgrades, values of the wrong kind,
 * clamping, receipts and officer loadouts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plume/log.hpp"
#include "runtime/session/session_probe.hpp"

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::fixture_save;
using session_test::SessionProbe;

namespace {

// Two to the 53rd, 9007199254740992. Up to here a double holds whole numbers exactly, so a count
// can pass through a real number without changing; the clamp checks below compare with it.
constexpr int64_t LIMIT = int64_t{1} << 53;

// As every caller does: the live record starts again from the defaults, then the copy is merged.
void load(SessionProbe& rt, const Dictionary& copy) {
    // A deep copy, so that the merge can write into nested records such as stats without touching
    // save_data_defaults, which later loads start from.
    rt.save_data = rt.save_data_defaults.duplicate(true);
    rt.merge_save(copy);
}

}  // namespace

TEST(SaveSchema, DefaultsHoldTheThirtySixKeys) {
    SessionProbe rt;
    // These counts pin the schema: adding or removing a default key fails here until the number,
    // and the last index 35 below, are changed too.
    EXPECT_EQ(rt.save_data_defaults.size(), 36u);
    EXPECT_EQ(rt.save_data_defaults.get("stats").dict().size(), 40u);
    EXPECT_EQ(rt.save_data_defaults.get("settings").dict().size(), 8u);
    EXPECT_EQ(rt.save_data_defaults.key_at(0).as_string(), "multiplayer_crate_receipts");
    EXPECT_EQ(rt.save_data_defaults.key_at(35).as_string(), "settings");

    // A merged copy writes the defaults' keys in the defaults' order, and nothing else.
    load(rt, Dictionary{{"zzz_unknown", 1}, {"settings", Dictionary{{"graphics", "Low"}}}, {"credits", 5}});
    // Arrays compare in order, so this shows both that zzz_unknown left no key behind and that
    // settings coming before credits in the copy did not reorder the record.
    EXPECT_EQ(rt.save_data.keys(), rt.save_data_defaults.keys());
    // The copy names no save_schema, yet the record still carries 5.
    EXPECT_EQ(rt.save_data.get("save_schema").as_int(), 5);
}

TEST(SaveMerge, LegacyUpgradesAreRefundedOnceOnly) {
    SessionProbe rt;
    load(rt, fixture_save("legacy_meta.json"));
    // 100 credits held plus a refund of 540 + 140 = 680 gives 780. The same 680 is kept in
    // training_legacy_refund.
    EXPECT_EQ(rt.number("credits"), 100 + 540 + 140);
    EXPECT_EQ(rt.number("training_legacy_refund"), 680);
    // This marker travels with the save and records that the refund was paid. The second load
    // below depends on it.
    EXPECT_EQ(rt.number("training_migration_version"), 1);
    for (const char* rank : {"vest", "boots", "training", "paperwork"})
        EXPECT_EQ(rt.save("meta").get(rank).as_int(), 0);

    // The migrated record saved and loaded again pays nothing more, even with the old ranks back.
    Dictionary saved = rt.save_data.duplicate(true);
    // An old rank returns while training_migration_version is still 1, so the marker, not the
    // zeroed ranks, has to stop a second refund.
    saved.get("meta").as_dictionary().set("vest", 2);
    load(rt, saved);
    // Paying vest 2 again would add 540 and give 1320.
    EXPECT_EQ(rt.number("credits"), 780);
    EXPECT_EQ(rt.number("training_legacy_refund"), 680);
}

TEST(SaveMerge, AnOldSaveKeepsItsEquipmentOfficerAndFinds) {
    SessionProbe rt;
    load(rt, fixture_save("before_officer_loadouts.json"));

    EXPECT_EQ(rt.list("owned_skins"), (Array{"mall", "company"}));
    EXPECT_EQ(rt.save_data.get("selected_skin").as_string(), "company");  // "knight" is neither owned nor free
    EXPECT_EQ(rt.list("owned_items"),
              (Array{"pistol", "bolt_cutters", "taser", "flashlight", "baton", "ballistic_vest"}));
    // This copy owns bolt_cutters but has no count of charges, so it is given 3. A stored count,
    // even 0, is respected, as the second load shows.
    EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 3);
    EXPECT_EQ(rt.list("discovered_database"), (Array{"civilian_b", "rat", "hotel_guest"}));
    EXPECT_EQ(rt.number("credits"), 2400);  // already migrated

    // Two pistols without a sling leave the right hand empty; the officer keeps that loadout.
    const Dictionary active{{"left", "pistol"}, {"right", ""}, {"special", ""}};
    EXPECT_EQ(rt.save("loadout"), active);
    // The old save had one loadout for everybody. It goes to the officer selected after the merge,
    // here company, while mall starts from the default loadout.
    EXPECT_EQ(rt.save("officer_loadouts").get("company").as_dictionary(), active);
    EXPECT_EQ(rt.save("officer_loadouts").get("mall").as_dictionary(), rt.default_officer_loadout());
    EXPECT_EQ(rt.save("officer_training").get("mall").as_dictionary(), rt.default_officer_training());
    EXPECT_EQ(rt.save("officer_extra_equipment").get("company").as_array(), (Array{"", "", "", "", ""}));
    EXPECT_EQ(rt.list("officer_classes").size(), 4u);

    EXPECT_EQ(rt.save("stats").get("runs").as_int(), 14);
    EXPECT_DOUBLE_EQ(rt.save("stats").get("best_time").as_float(), 172.5);
    // Counters missing from the defaults are dropped from a save this old.
    EXPECT_FALSE(rt.save("stats").has("old_counter"));

    // The same copy that already counts its charges keeps them.
    Dictionary counted = fixture_save("before_officer_loadouts.json");
    // Zero means used up, not missing, so the grant of 3 must not happen again.
    counted.set("consumables", Dictionary{{"bolt_cutters", 0}});
    load(rt, counted);
    EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 0);

    // An officer of the content pack needs no purchase, so it stays selected.
    rt.pack_officers = {"knight"};
    // The same file that fell back to company above now keeps knight, and knight gets a loadout
    // row of its own.
    load(rt, fixture_save("before_officer_loadouts.json"));
    EXPECT_EQ(rt.save_data.get("selected_skin").as_string(), "knight");
    EXPECT_TRUE(rt.save("officer_loadouts").has("knight"));
}

TEST(SaveMerge, WrongKindsKeepTheLiveValuesAndNumbersStaySane) {
    SessionProbe rt;
    // No reset to the defaults here: merge_save runs straight on this record, so 500 credits, 3
    // runs and 2 wins must still be there wherever the copy's value is unusable.
    rt.save_data.set("credits", 500);
    rt.save("stats").set("runs", 3);
    rt.save("stats").set("wins", 2);
    // Must exist before the merge, or the message checked at the end would not be captured.
    plume::LogCapture log;
    rt.merge_save(fixture_save("wrong_kinds.json"));

    // Nothing of the wrong kind reached the live record.
    EXPECT_EQ(rt.list("owned_items"), (Array{"flashlight", "baton", "ballistic_vest"}));
    EXPECT_EQ(rt.list("owned_skins"), (Array{"company"}));
    EXPECT_EQ(rt.save_data.get("selected_skin").as_string(), "company");
    EXPECT_FALSE(rt.save_data.get("backrooms_unlocked").as_bool());
    EXPECT_EQ(rt.save("loadout").get("left").as_string(), "flashlight");
    EXPECT_EQ(rt.save("stats").get("runs").as_int(), 3);
    EXPECT_EQ(rt.save("stats").get("wins").as_int(), 2);
    // The kind is what matters here: a counter must stay an integer whatever the copy held.
    for (const char* counter : {"total_kills", "best_kills"}) EXPECT_TRUE(rt.save("stats").get(counter).is_int());
    EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 0);
    EXPECT_TRUE(rt.list("multiplayer_crate_receipts").empty());
    EXPECT_EQ(rt.list("officer_classes"), (Array{Dictionary(), Dictionary(), Dictionary(), Dictionary()}));
    EXPECT_EQ(rt.save("settings").get("shake").as_bool(), true);
    EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "High");

    // Numbers are clamped into sound ranges.
    EXPECT_EQ(rt.number("employee_appreciation_points"), LIMIT);
    EXPECT_EQ(rt.number("onboarding_runs"), 0);
    EXPECT_EQ(rt.number("last_saved_unix"), 0);
    EXPECT_EQ(rt.number("save_generation"), 12);
    EXPECT_LE(rt.save("stats").get("best_time").as_float(), double(LIMIT));
    EXPECT_LE(rt.save("stats").get("multiplayer_runs").as_float(), double(LIMIT));
    // Volumes are held between 0.0 and 1.0; this pair checks the upper end and the lower end.
    EXPECT_DOUBLE_EQ(rt.save("settings").get("sfx_volume").as_float(), 1.0);
    EXPECT_DOUBLE_EQ(rt.save("settings").get("music_volume").as_float(), 0.0);
    EXPECT_FALSE(rt.save("settings").get("vibration").as_bool());
    EXPECT_EQ(rt.save("officer_prestige").get("company").as_int(), 5);
    EXPECT_EQ(rt.save("officer_extra_equipment").get("company").as_array().size(), 5u);
    EXPECT_EQ(rt.save("officer_training").get("company").as_dictionary(),
              (Dictionary{{"skills", Dictionary{{"flee", 5}}}, {"equipped", Array()}}));

    // A corrupt rank of a billion is paid as the row's five ranks, no more: 180 x 15.
    EXPECT_EQ(rt.number("training_legacy_refund"), 2700);
    // The 500 is the live amount, kept because the copy's credits were unusable. The refund comes
    // on top: 180 x (1+2+3+4+5) = 2700, so 3200.
    EXPECT_EQ(rt.number("credits"), 500 + 2700);

    // One message covers the whole merge, however many fields were refused, and names them by
    // path, such as stats.runs.
    EXPECT_EQ(log.err().size(), 1u);
    // The check above lets the test go on after a failure; this one stops it before log.err()[0]
    // would read an empty list.
    ASSERT_FALSE(log.err().empty());
    // With start position 0, rfind can match only at the front, so a result of 0 means the message
    // begins with this text.
    EXPECT_EQ(log.err()[0].rfind("Marrowby save merge kept the current values", 0), 0u);
    EXPECT_NE(log.err()[0].find("stats.runs"), std::string::npos);
}

TEST(SaveMerge, NonFiniteNumbersAreDropped) {
    SessionProbe rt;
    rt.save_data.set("credits", 40);
    const double nan = std::nan(""), inf = INFINITY;
    rt.merge_save(Dictionary{{"credits", nan},
                             {"menu_credits_found", inf},
                             {"stats", Dictionary{{"runs", nan}, {"best_time", -inf}}},
                             {"settings", Dictionary{{"sfx_volume", nan}}},
                             {"training_migration_version", 1}});
    EXPECT_EQ(rt.number("credits"), 40);
    // Infinity is dropped, not clamped to LIMIT as a huge finite number is, so the default 0
    // stays.
    EXPECT_EQ(rt.number("menu_credits_found"), 0);
    EXPECT_EQ(rt.save("stats").get("runs").as_int(), 0);
    EXPECT_DOUBLE_EQ(rt.save("stats").get("best_time").as_float(), 0.0);
    // 0.8 is the default volume. Clamping could have turned NaN into an end of the range; dropping
    // it leaves the live value.
    EXPECT_DOUBLE_EQ(rt.save("settings").get("sfx_volume").as_float(), 0.8);
}

TEST(SaveMerge, CrateReceiptsKeepTheNewestSoundOnes) {
    SessionProbe rt;
    Array receipts;
    for (int i = 1; i <= 300; ++i) receipts.push_back(plume::fmt("p1|m1|crate_%d", i));
    load(rt, Dictionary{{"multiplayer_crate_receipts", receipts}});
    const Array kept = rt.list("multiplayer_crate_receipts");
    ASSERT_EQ(kept.size(), 256u);
    // 300 receipts less the 256 kept means the 44 oldest go, so the list now starts at number 45.
    EXPECT_EQ(kept.front().as_string(), "p1|m1|crate_45");
    EXPECT_EQ(kept.back().as_string(), "p1|m1|crate_300");

    std::string wide;
    // The length limit of 320 counts characters, not bytes: this text passes with 640 bytes, while
    // 321 plain letters are refused below.
    for (int i = 0; i < 320; ++i) wide += "\xC3\xA9";  // 320 characters, 640 bytes
    load(rt, Dictionary{{"multiplayer_crate_receipts",
                         Array{"a|m|1", "", 17, "a|m|1", std::string(321, 'x'), wide, "a|m|2"}}});
    // Of seven entries three remain: the empty text, the number 17, the repeated a|m|1 and the
    // overlong text are dropped, and the order of the rest is kept.
    EXPECT_EQ(rt.list("multiplayer_crate_receipts"), (Array{"a|m|1", wide, "a|m|2"}));

    rt.save_data.set("multiplayer_crate_receipts", Array{"old"});
    // Unlike credits, receipts are not kept from the live record when the copy has none: the list
    // is replaced, here by an empty one.
    rt.merge_save(Dictionary{});
    EXPECT_TRUE(rt.list("multiplayer_crate_receipts").empty());
}

TEST(SaveMerge, ASnapshotBecomesTheLiveSaveWithItsOfficerEquipped) {
    SessionProbe rt;
    rt.save_data.set("credits", 99999);  // a live value the snapshot replaces entirely
    Dictionary snapshot = fixture_save("before_officer_loadouts.json");
    snapshot.set("selected_skin", "mall");
    snapshot.set("officer_loadouts",
                 Dictionary{{"mall", Dictionary{{"left", "taser"}, {"right", "gun_sling"}, {"special", "rail_gun"}}}});
    // No reset by the test here: the call itself has to clear the 99999 credits and equip mall,
    // the snapshot's officer.
    rt._apply_runtime_save_snapshot(snapshot);

    EXPECT_EQ(rt.number("credits"), 2400);
    // The saved loadout is taken slot by slot; what does not fit its slot, or is not owned, is emptied.
    EXPECT_EQ(rt.save("loadout"), (Dictionary{{"left", "taser"}, {"right", ""}, {"special", ""}}));
    EXPECT_EQ(rt.audio_applied, 1);
    // The snapshot lacks keys that the defaults have, so the missing ones must have been filled
    // in.
    EXPECT_TRUE(rt.save_data_schema_is_complete());
}
