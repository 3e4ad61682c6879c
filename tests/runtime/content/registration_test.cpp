// The content pack's tables as the runtime sees them: its getters, its rows merged into the
// runtime's tables at boot, and what a save makes available.
#include <gtest/gtest.h>

#include <functional>

#include "game/content_megapack.hpp"
#include "plume/log.hpp"
#include "support/recording_runtime.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// A row without an id contributes an empty string, so the result keeps the length and order of the
// rows and can be compared position by position.
Array ids_of(const Array& rows) {
    Array ids;
    for (const Variant& row : rows) ids.append(row.as_dictionary().get("id", ""));
    return ids;
}

// Gives the last n rows in their order, to look at what was appended behind a table of unknown
// length. With n above the row count the unsigned subtraction wraps to a huge start index, the
// loop does not run and the result is empty.
Array tail(const Array& rows, size_t n) {
    Array out;
    for (size_t i = rows.size() - n; i < rows.size(); ++i) out.append(rows[i]);
    return out;
}

TEST(ContentPackTables, GettersHandOutCopiesTheCallerMayEdit) {
    // The pack answers from its own tables, so no runtime and no registration is needed here.
    const marrowby::MarrowbyContentMegaPack pack;
    // Each getter's result is edited the way a careless caller would; the next call is untouched.
    const std::vector<std::pair<const char*, std::function<Variant()>>> getters = {
        {"officers", [&] { return Variant(pack.officer_definitions()); }},
        {"items", [&] { return Variant(pack.shop_definitions()); }},
        {"maps", [&] { return Variant(pack.map_definitions()); }},
        {"database", [&] { return Variant(pack.database_entries()); }},
        {"enemy", [&] { return Variant(pack.enemy_definition("mime")); }},
        {"map", [&] { return Variant(pack.map_definition("blacksite_nine")); }},
        {"officer", [&] { return Variant(pack.officer_definition("rift_marshal")); }},
        {"item", [&] { return Variant(pack.item_definition("incident_beacon")); }},
        {"pool", [&] { return Variant(pack.normal_enemy_pool("overtime_annex")); }},
    };
    for (const auto& [name, get] : getters) {
        SCOPED_TRACE(name);
        // The snapshot has to be a deep copy. A shallow one could share its rows with the pack,
        // would then change along with the edits below, and the final comparison would pass
        // although the tables had been damaged.
        const Variant before = get().duplicate(true);
        Variant got = get();
        if (got.is_array()) {
            // Lists are edited at two depths, a field of the first row and the length of the list
            // itself. The enemy pool holds plain strings, so only the append applies to it.
            Array list = got.as_array();
            if (list[0].is_dictionary()) list[0].as_dictionary().set("name", "EDITED");
            list.append("extra");
        } else {
            // A single record is edited at its top level; a key it lacks is added, which would
            // show in the comparison just as an overwritten one does.
            Dictionary record = got.as_dictionary();
            record.set("name", "EDITED");
            record.set("hp", 1.0);
        }
        EXPECT_EQ(get(), before);
    }
    EXPECT_EQ(pack.officer_definitions().size(), 3u);
    EXPECT_EQ(pack.shop_definitions().size(), 3u);
    EXPECT_EQ(ids_of(pack.map_definitions()), (Array{"overtime_annex", "containment_annex", "blacksite_nine"}));
    EXPECT_EQ(pack.database_entries().size(), 14u);
    for (const Variant& row : pack.database_entries()) {
        const Dictionary e = row.as_dictionary();
        // These rules hold for each entry: the archetype repeats the id, officers get the humanoid
        // sprite and the other categories the special one, and the description is never blank.
        EXPECT_EQ(e.get("archetype"), e.get("id"));
        EXPECT_EQ(e.get("sprite").as_string(), e.get("category").as_string() == "OFFICERS" ? "humanoid" : "special");
        EXPECT_FALSE(e.get("desc", "").as_string().empty()) << e.get("id").as_string();
    }
}

TEST(ContentPackTables, LookupsAndTheirFallbacks) {
    const marrowby::MarrowbyContentMegaPack pack;
    const Dictionary chair = pack.enemy_definition("board_chair_anomaly");
    EXPECT_EQ(chair.get("hp"), Variant(3150.0));
    EXPECT_EQ(chair.get("xp"), Variant(int64_t{300}));
    EXPECT_TRUE(chair.get("boss").as_bool());
    EXPECT_TRUE(chair.get("ranged").as_bool());
    EXPECT_FALSE(pack.enemy_definition("jester").get("ranged", false).as_bool());
    EXPECT_EQ(pack.officer_definition("night_auditor").get("price"), Variant(int64_t{0}));
    // An id the pack does not define gives an empty record, not a failure, so callers test for
    // empty. That matters for ghost, which the containment_annex pool below does contain although
    // the pack has no definition for it.
    EXPECT_TRUE(pack.enemy_definition("ghost").empty());
    EXPECT_TRUE(pack.map_definition("corvane_plaza").empty());
    EXPECT_TRUE(pack.item_definition("").empty());

    EXPECT_TRUE(pack.is_content_enemy("rift_leech_prime"));
    EXPECT_FALSE(pack.is_content_enemy("demon"));
    EXPECT_EQ(pack.enemy_name("mime"), "NONVERBAL CONTRACTOR");
    // An id without a name in the pack is turned into one: upper case, with underscores as spaces,
    // so night_shift_rat becomes NIGHT SHIFT RAT. The mime shows that a name from the pack wins
    // over this.
    EXPECT_EQ(pack.enemy_name("ghost"), "GHOST");
    EXPECT_EQ(pack.enemy_name("night_shift_rat"), "NIGHT SHIFT RAT");

    // The repeated rift_leech belongs to the expected value: the pool is a list, not a set, and
    // dropping the duplicate would change it.
    EXPECT_EQ(pack.normal_enemy_pool("containment_annex"),
              (Array{"rift_leech", "rift_leech", "ghost", "demon", "mime"}));
    EXPECT_TRUE(pack.normal_enemy_pool("grand_hotel").empty());
    EXPECT_EQ(pack.final_boss("overtime_annex"), "audit_gremlin_overseer");
    EXPECT_EQ(pack.final_boss("containment_annex"), "rift_leech_prime");
    EXPECT_EQ(pack.final_boss("blacksite_nine"), "board_chair_anomaly");
    EXPECT_EQ(pack.final_boss("corvane_plaza"), "");

    struct Interval {
        const char* kind;
        int64_t phase;
        double seconds;
    };
    // The interval depends on the kind and, for the bosses, on the phase: rift_leech_prime goes
    // from 1.18 in phase 2 to 0.7 in phase 3, while the clown stays at 1.45 throughout. The zombie
    // and the jester share 1.7.
    for (const Interval& c :
         {Interval{"clown", 1, 1.45}, Interval{"clown", 2, 1.45}, Interval{"clown", 3, 1.45},
          Interval{"rift_leech", 3, 1.55}, Interval{"rift_leech_prime", 2, 1.18}, Interval{"rift_leech_prime", 3, 0.7},
          Interval{"audit_gremlin_overseer", 3, 0.78}, Interval{"board_chair_anomaly", 1, 1.05},
          Interval{"board_chair_anomaly", 3, 0.58}, Interval{"zombie", 3, 1.7}, Interval{"jester", 1, 1.7}})
        EXPECT_DOUBLE_EQ(pack.projectile_interval(c.kind, c.phase), c.seconds) << c.kind << " phase " << c.phase;
}

TEST(ContentPackRegistration, AppendsBehindTheBaseRowsOnceAndRewritesTheExpeditionMode) {
    marrowby::probe::RecordingRuntime rt;
    // The sizes are taken before anything is added, so the test does not depend on how long the
    // base tables are.
    const size_t skins = rt.skins.size(), items = rt.shop_items.size(), maps = rt.map_defs.size(),
                 entries = rt.database_defs.size();
    // A row already present by id keeps its place and its values.
    rt.shop_items.append(Dictionary{{"id", "executive_override"}, {"name", "ALREADY HERE"}, {"category", "special"}});

    rt.register_content_megapack();
    EXPECT_EQ(ids_of(tail(rt.skins, 3)), (Array{"night_auditor", "rift_marshal", "director_zero"}));
    EXPECT_EQ(rt.skins.size(), skins + 3);
    EXPECT_EQ(ids_of(tail(rt.shop_items, 3)),
              (Array{"executive_override", "incident_beacon", "containment_projector"}));
    // The count from the start did not include the row planted above, so three more means that one
    // plus two added by the registration. A duplicate executive_override would make it four.
    EXPECT_EQ(rt.shop_items.size(), items + 3);
    EXPECT_EQ(tail(rt.shop_items, 3)[0].as_dictionary().get("name").as_string(), "ALREADY HERE");
    EXPECT_EQ(ids_of(tail(rt.map_defs, 3)), (Array{"overtime_annex", "containment_annex", "blacksite_nine"}));
    EXPECT_EQ(rt.database_defs.size(), entries + 14);
    EXPECT_EQ(tail(rt.database_defs, 1)[0].as_dictionary().get("id").as_string(), "executive_override");

    // Officer colours are stored as colours, as the base officers' are.
    const Dictionary nora = tail(rt.skins, 3)[0].as_dictionary();
    // The colours are compared as colour values built from hex text; the type check against the
    // first base officer catches a row that kept the text itself.
    EXPECT_EQ(nora.get("shirt"), Variant(plume::Color::from_hex("#273f4e")));
    EXPECT_EQ(nora.get("accent"), Variant(plume::Color::from_hex("#79d7d0")));
    EXPECT_EQ(nora.get("shirt").type(), rt.skins[0].as_dictionary().get("shirt").type());

    // Stays empty if no expedition row exists, and the description check below then fails.
    Dictionary expedition;
    for (const Variant& row : rt.game_mode_defs)
        if (row.as_dictionary().get("id").as_string() == "expedition") expedition = row.as_dictionary();
    const std::string desc =
        "Five finished Expedition selections: pyramid, wreck, lunar outpost, paranormal archive, and the "
        "sequential escalating Incident Gauntlet.";
    EXPECT_EQ(expedition.get("desc").as_string(), desc);

    // Again: nothing more is added and the description stays.
    expedition.set("desc", "changed since");
    // The local record shares its contents with the row in the mode table, so this call has to
    // write the description over "changed since". Rows are appended once, but the description is
    // written on each registration.
    rt.register_content_megapack();
    EXPECT_EQ(rt.skins.size(), skins + 3);
    EXPECT_EQ(rt.shop_items.size(), items + 3);
    EXPECT_EQ(rt.map_defs.size(), maps + 3);
    EXPECT_EQ(rt.database_defs.size(), entries + 14);
    EXPECT_EQ(expedition.get("desc").as_string(), desc);

    // The registered rows are the runtime's own: editing one leaves the pack's tables as they are.
    tail(rt.map_defs, 1)[0].as_dictionary().set("name", "EDITED");
    // The edit went through the runtime's last map row, which is blacksite_nine; asking the pack
    // for that map shows whether the two share a record.
    EXPECT_EQ(rt.content_megapack->map_definition("blacksite_nine").get("name").as_string(), "BLACKSITE NINE");
}

TEST(ContentAvailability, PackRowsAreOpenAndOthersFollowTheSave) {
    marrowby::probe::RecordingRuntime rt;
    // A deep copy keeps the edits to the save below out of the defaults.
    rt.save_data = rt.save_data_defaults.duplicate(true);
    ASSERT_EQ(rt.save_data.get("owned_items"), Variant(Array{"flashlight", "baton", "ballistic_vest"}));
    // Owned items come first in the order of the save, then the pack items not yet owned. No
    // registration has run on this runtime, so their availability does not depend on the shop rows
    // having been merged.
    EXPECT_EQ(rt.available_item_ids(), (Array{"flashlight", "baton", "ballistic_vest", "incident_beacon",
                                              "containment_projector", "executive_override"}));

    // An owned pack item stays at its owned place, once; repeats in the save are listed once.
    rt.save_data["owned_items"] = Array{"containment_projector", "baton", "baton", 7, "pistol"};
    // Traced through the five saved entries: the projector and the first baton stay, the second
    // baton is a repeat, 7 is not an item id and is dropped, and the pistol stays. The beacon and
    // the override then follow, but not the projector again.
    EXPECT_EQ(rt.available_item_ids(),
              (Array{"containment_projector", "baton", "pistol", "incident_beacon", "executive_override"}));

    EXPECT_TRUE(rt.item_is_available("executive_override"));
    EXPECT_TRUE(rt.item_is_available("pistol"));
    // The shotgun is neither in the save nor one of the pack's items, the two ways an item becomes
    // available here.
    EXPECT_FALSE(rt.item_is_available("shotgun"));
    EXPECT_TRUE(rt.officer_is_available("director_zero"));
    // Being open to everyone covers only officers that exist: an unknown id is refused, unlike an
    // unknown map at the end of this test.
    EXPECT_FALSE(rt.officer_is_available("no_such_officer"));
    rt.save_data["owned_skins"] = Array{"company", "mall"};
    EXPECT_TRUE(rt.officer_is_available("mall"));
    EXPECT_FALSE(rt.officer_is_available("retro"));
    EXPECT_TRUE(rt.map_is_available("overtime_annex"));
    // Map availability does not ask whether the map exists, so a true result must not be taken as
    // proof that a definition can be found.
    EXPECT_TRUE(rt.map_is_available("a_map_no_table_has"));
}

// Availability is what the loadout checks: a stored loadout must come back from the save whole.
TEST(ContentAvailability, AStoredLoadoutSurvivesTheSaveMergeAndItsApplication) {
    plume::LogCapture quiet;
    marrowby::probe::RecordingRuntime rt;
    rt.register_content_megapack();
    rt.save_data = rt.save_data_defaults.duplicate(true);
    rt.merge_save(Dictionary{
        {"owned_items", Array{"flashlight", "baton", "ballistic_vest", "pistol"}},
        {"selected_skin", "rift_marshal"},
        {"officer_loadouts",
         Dictionary{{"company", Dictionary{{"left", "pistol"}, {"right", "baton"}, {"special", "ballistic_vest"}}},
                    {"rift_marshal",
                     Dictionary{{"left", "flashlight"}, {"right", "pistol"}, {"special", "containment_projector"}}}}},
    });
    // The incoming save lists no owned skins, yet the pack's officer has to stay selected through
    // the merge. It is an ASSERT because the loadout checks below mean little without it.
    ASSERT_EQ(rt.save_data.get("selected_skin").as_string(), "rift_marshal");

    // Applying copies the officer's stored loadout into the save's active one. Switching from one
    // officer to the other shows that all three slots are replaced. The projector is not among the
    // owned items, so it survives only because pack items count as available.
    rt.apply_officer_loadout("company");
    EXPECT_EQ(rt.save_data.get("loadout"),
              Variant(Dictionary{{"left", "pistol"}, {"right", "baton"}, {"special", "ballistic_vest"}}));
    rt.apply_officer_loadout("rift_marshal");
    EXPECT_EQ(rt.save_data.get("loadout"),
              Variant(Dictionary{{"left", "flashlight"}, {"right", "pistol"}, {"special", "containment_projector"}}));
    // An item the save does not own is still dropped.
    rt.save_data["officer_loadouts"].as_dictionary().set(
        "company", Dictionary{{"left", "shotgun"}, {"right", "baton"}, {"special", ""}});
    // The refused item leaves its slot as an empty string; nothing else is put in its place.
    rt.apply_officer_loadout("company");
    EXPECT_EQ(rt.save_data.get("loadout").as_dictionary().get("left").as_string(), "");
}

}  // namespace
