// The chaos pack's tables and their merge into the runtime's tables at boot.
#include <gtest/gtest.h>

#include "game/chaos_content.hpp"
#include "support/recording_runtime.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Compares the chaos pack's own tables with what registration appends to a runtime's shop,
// database and map tables. Rows are reduced to their ids so that one array comparison checks both
// membership and order. The registration tests note the table sizes first, because those sizes
// mark where the appended rows begin, and then register over default tables, a second time, or
// over rows that already use a pack id.
Array ids_of(const Array& rows) {
    Array ids;
    for (const Variant& row : rows) ids.append(row.as_dictionary().get("id", ""));
    return ids;
}

// Takes the half-open range from..to, so passing the old and new table sizes yields exactly the
// appended rows. The caller must keep to within rows.size(), as nothing here checks it.
Array slice(const Array& rows, size_t from, size_t to) {
    Array out;
    for (size_t i = from; i < to; ++i) out.append(rows[i]);
    return out;
}

// A row without an id counts as having an empty one, so it never matches a real id.
int count_id(const Array& rows, const std::string& id) {
    int n = 0;
    for (const Variant& row : rows) n += row.as_dictionary().get("id", "").as_string() == id ? 1 : 0;
    return n;
}

// Order matters here, since whole arrays are compared; index 1 is also the row whose price is read
// below.
const Array CHAOS_ITEMS{"scythe",     "grenade_launcher", "wizard_focus", "ammo_belt",
                        "ufo_beacon", "headphones",       "grip_gloves",  "trauma_plates"};
// Every shop item appears again here, along with five ids that are not sold as shop items, such as
// slushie and steroid.
const Array CHAOS_ENTRIES{"scythe",      "grenade_launcher", "wizard_focus", "pink_doughnut", "slushie",
                          "police_call", "steroid",          "shift_chew",   "ammo_belt",     "ufo_beacon",
                          "headphones",  "grip_gloves",      "trauma_plates"};

TEST(ChaosPackTables, GettersHandOutCopiesAndChewLookupsFallBackToEmpty) {
    const marrowby::MarrowbyChaosContent pack;
    EXPECT_EQ(ids_of(pack.shop_items()), CHAOS_ITEMS);
    EXPECT_EQ(ids_of(pack.database_entries()), CHAOS_ENTRIES);
    EXPECT_EQ(ids_of(pack.chew_effects()),
              (Array{"rapid_response", "overtime_rush", "paperwork_magnet", "ghost_protocol", "paid_break",
                     "incident_freeze", "dispatch_error"}));
    for (const Variant& row : pack.database_entries()) {
        const Dictionary e = row.as_dictionary();
        EXPECT_EQ(e.get("category"), Variant("OBJECTS"));
        EXPECT_EQ(e.get("archetype"), e.get("id"));
    }
    EXPECT_EQ(pack.shop_items()[1].as_dictionary().get("price"), Variant(int64_t{4700}));
    EXPECT_EQ(pack.database_entries()[3].as_dictionary().get("sprite"), Variant("pickup"));

    const Dictionary freeze = pack.chew_effect("incident_freeze");
    EXPECT_TRUE(freeze.get("instant", false).as_bool());
    // An effect that is not instant lacks the key altogether, so readers need a default, as the
    // get above passes.
    EXPECT_FALSE(pack.chew_effect("paid_break").has("instant"));
    EXPECT_EQ(pack.chew_effect("paid_break").get("duration"), Variant(10.0));
    EXPECT_TRUE(pack.chew_effect("").empty());
    EXPECT_TRUE(pack.chew_effect("coffee").empty());

    // A caller editing what it got leaves the next answer untouched.
    Dictionary edited = pack.chew_effect("overtime_rush");
    edited.set("duration", 99.0);
    // These two edits go through temporaries. If a getter shared its rows instead of copying them
    // deeply, the fresh reads below would show EDITED and a price of 1.
    pack.chew_effects()[0].as_dictionary().set("name", "EDITED");
    pack.shop_items()[0].as_dictionary().set("price", 1);
    EXPECT_EQ(pack.chew_effect("overtime_rush").get("duration"), Variant(14.0));
    EXPECT_EQ(pack.chew_effects()[0].as_dictionary().get("name"), Variant("RAPID RESPONSE"));
    EXPECT_EQ(pack.shop_items()[0].as_dictionary().get("price"), Variant(int64_t{3400}));
}

TEST(ChaosPackRegistration, RowsFollowTheBaseRowsOnceAndKnownIdsKeepTheirRows) {
    marrowby::probe::RecordingRuntime rt;
    const size_t base_items = rt.shop_items.size(), base_entries = rt.database_defs.size();
    const size_t base_maps = rt.map_defs.size();
    // The base counts are asserted so that a change in the default tables stops the test here,
    // before the index arithmetic below relies on them.
    ASSERT_EQ(base_items, 25u);
    ASSERT_EQ(base_maps, 10u);

    rt.register_chaos_content();
    EXPECT_EQ(ids_of(slice(rt.shop_items, base_items, rt.shop_items.size())), CHAOS_ITEMS);
    EXPECT_EQ(ids_of(slice(rt.database_defs, base_entries, rt.database_defs.size())), CHAOS_ENTRIES);
    ASSERT_EQ(rt.map_defs.size(), base_maps + 1);
    EXPECT_EQ(rt.map_defs[base_maps].as_dictionary().get("name"), Variant("PARANORMAL ARCHIVE 9"));

    // A second call finds every id known.
    rt.register_chaos_content();
    EXPECT_EQ(rt.shop_items.size(), base_items + 8);
    EXPECT_EQ(rt.database_defs.size(), base_entries + 13);
    EXPECT_EQ(rt.map_defs.size(), base_maps + 1);
}

TEST(ChaosPackRegistration, RowsAlreadyPresentStayAsTheyAre) {
    marrowby::probe::RecordingRuntime rt;
    const Dictionary own_item{{"id", "headphones"}, {"name", "HOUSE HEADPHONES"}, {"price", 1}};
    const Dictionary own_map{{"id", "paranormal_archive"}, {"name", "ARCHIVE"}, {"desc", "kept"}};
    // Both rows go in before registration, so the pack meets ids that are already taken.
    rt.shop_items.append(own_item);
    rt.map_defs.append(own_map);
    const size_t items_before = rt.shop_items.size(), maps_before = rt.map_defs.size();

    rt.register_chaos_content();
    EXPECT_EQ(count_id(rt.shop_items, "headphones"), 1);
    EXPECT_EQ(rt.shop_items[items_before - 1].as_dictionary(), own_item);
    // Seven of the eight pack items are added, because headphones is already there.
    EXPECT_EQ(rt.shop_items.size(), items_before + 7);
    // The id alone decides: the map row has another name, yet no second row is appended.
    EXPECT_EQ(rt.map_defs.size(), maps_before);
    EXPECT_EQ(rt.map_defs[maps_before - 1].as_dictionary(), own_map);
}

}  // namespace
