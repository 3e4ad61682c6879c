// Selection rules: lookups and their fall-backs, the difficulty unlock chain, the maps offered
// per mode in pages, and the shop item categories.
#include <gtest/gtest.h>

#include "runtime/combat/combat_probe.hpp"

namespace {

using combat_test::Array;
using combat_test::CombatProbe;
using combat_test::Dictionary;

// Keeps the order of the rows, which the page tests below compare.
std::vector<std::string> ids(const Array& rows) {
    std::vector<std::string> out;
    for (const plume::Variant& r : rows) out.push_back(r.as_dictionary().get("id").as_string());
    return out;
}

// The map table as the boot leaves it: the base rows, the chaos pack's archive, the three
// content-pack maps.
void add_pack_maps(CombatProbe& rt) {
    // The order matters: containment_annex and blacksite_nine come last and so make up the final
    // page of the standard list.
    for (const char* id : {"paranormal_archive", "overtime_annex", "containment_annex", "blacksite_nine"})
        rt.map_defs.append(Dictionary{{"id", id}, {"name", id}, {"desc", ""}});
}

// The definition getters answer with a default row for an unknown id, while the stored selection
// keeps that id. Code that needs the real choice must not take it from the returned row.
TEST(SelectionLookups, UnknownSelectionsFallBackWithoutChangingTheSelection) {
    CombatProbe rt;
    rt.selected_difficulty = "no_such_difficulty";
    rt.selected_game_mode = "no_such_mode";
    rt.selected_map = "no_such_map";
    EXPECT_EQ(rt.get_difficulty_def().get("id").as_string(), "standard");
    EXPECT_EQ(rt.get_game_mode_def().get("id").as_string(), "standard");
    EXPECT_EQ(rt.get_selected_map_def().get("id").as_string(), "corvane_plaza");
    EXPECT_EQ(rt.selected_difficulty, "no_such_difficulty");
    // The lookup by id has no default and gives an empty dictionary, so a caller can tell that the
    // id is unknown.
    EXPECT_TRUE(rt.get_difficulty_def_by_id("no_such_difficulty").empty());

    rt.selected_difficulty = "raid";
    EXPECT_EQ(rt.get_difficulty_def().get("name").as_string(), "RAID");
    EXPECT_EQ(rt.difficulty_display_name("understaffed"), "HARD // UNDERSTAFFED");
    // An id without a row is turned into a readable name: underscores become spaces and the
    // letters go to upper case.
    EXPECT_EQ(rt.difficulty_display_name("night_shift_x"), "NIGHT SHIFT X");
}

TEST(DifficultyUnlocks, EachOpensByBeatingTheOneBefore) {
    CombatProbe rt;
    EXPECT_TRUE(rt.difficulty_is_unlocked("weenie"));
    EXPECT_EQ(rt.difficulty_unlock_requirement_text("weenie"), "OPEN");
    EXPECT_FALSE(rt.difficulty_is_unlocked("understaffed"));
    EXPECT_EQ(rt.difficulty_unlock_requirement_text("understaffed"), "BEAT NORMAL // STANDARD CONTRACT");
    // An unknown id counts as locked, yet its requirement text below reads OPEN, so the text
    // cannot stand in for the lock check.
    EXPECT_FALSE(rt.difficulty_is_unlocked("no_such_difficulty"));
    EXPECT_EQ(rt.difficulty_unlock_requirement_text("no_such_difficulty"), "OPEN");

    // Everything but raid won: the nightmare stays shut.
    rt.save_data["difficulty_clears"] = Array{"weenie", "standard", "understaffed", "crime", "mega", "nightmare_raid"};
    // The nightmare's own clear is in the list and still does not open it; what counts is a clear
    // of raid, the one before.
    EXPECT_TRUE(rt.difficulty_is_unlocked("raid"));
    EXPECT_FALSE(rt.difficulty_is_unlocked("nightmare_raid"));
    // Raid alone opens it, with none of the earlier clears present: the check looks one step back
    // and not along the whole chain.
    rt.save_data["difficulty_clears"] = Array{"raid"};
    EXPECT_TRUE(rt.difficulty_is_unlocked("nightmare_raid"));
}

// Recording a clear adds it to the saved list, announces what it opened and syncs the
// achievements. The three react differently to a repeat.
TEST(DifficultyUnlocks, AClearIsRecordedOnceAndAnnouncesTheNextDifficultyOnce) {
    CombatProbe rt;
    // Without the list in the save, the first clear has to create it.
    rt.save_data.erase("difficulty_clears");

    rt.record_difficulty_clear("standard");
    EXPECT_EQ(rt.save_data.get("difficulty_clears").as_array(), Array{"standard"});
    ASSERT_EQ(rt.floater_texts(), std::vector<std::string>{"DIFFICULTY UNLOCKED // HARD // UNDERSTAFFED"});
    EXPECT_TRUE(rt.floaters[0].center);
    EXPECT_DOUBLE_EQ(rt.floaters[0].life, 2.6);
    EXPECT_EQ(rt.achievement_syncs, 1);

    // A repeated clear adds no second entry and no second floater, but the achievements are synced
    // again, so the count goes to 2.
    rt.record_difficulty_clear("standard");
    EXPECT_EQ(rt.save_data.get("difficulty_clears").as_array(), Array{"standard"});
    EXPECT_EQ(rt.floaters.size(), 1u);
    EXPECT_EQ(rt.achievement_syncs, 2);

    // The last difficulty opens nothing; an empty id does nothing at all.
    rt.record_difficulty_clear("nightmare_raid");
    EXPECT_EQ(rt.floaters.size(), 1u);
    rt.record_difficulty_clear("");
    // Three syncs: two for standard and one for nightmare_raid. The empty id stops before the
    // sync.
    EXPECT_EQ(rt.achievement_syncs, 3);
    EXPECT_EQ(rt.save_data.get("difficulty_clears").as_array().size(), 2u);
}

TEST(MapSelect, EachModeOffersItsMapsInPagesOfSix) {
    struct Case {
        std::string mode;
        size_t offered;
        // The page count rounds up: 14 maps in sixes need 3 pages, 8 need 2 and 5 fit on one.
        int64_t pages;
        // Only these leading ids are compared, so a list shorter than the page leaves the rest of
        // it open.
        std::vector<std::string> first_page_head;
    };
    const std::vector<Case> cases = {
        {"standard", 14, 3, {"corvane_plaza", "story_city_01"}},
        {"endless", 14, 3, {"corvane_plaza"}},
        {"unarmed", 2, 1, {"grand_hotel", "the_accordium"}},
        {"expedition",
         5,
         1,
         {"egyptian_tomb", "sunken_ship", "lunar_outpost", "expedition_gauntlet", "paranormal_archive"}},
        {"story", 8, 2, {"corvane_plaza", "story_city_01", "southside_quickmart", "grand_hotel", "vavezira_corvane"}},
        {"postal", 8, 2, {"corvane_plaza"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CombatProbe rt;
        add_pack_maps(rt);
        rt.selected_game_mode = c.mode;
        const std::vector<std::string> offered = ids(rt.get_map_select_defs());
        EXPECT_EQ(offered.size(), c.offered);
        EXPECT_EQ(rt.map_select_pages(), c.pages);
        const std::vector<std::string> page = ids(rt.get_visible_map_select_defs());
        // Has to stop the test on failure, since the range built on the next line would otherwise
        // run past the end of a shorter page.
        ASSERT_GE(page.size(), c.first_page_head.size());
        EXPECT_EQ(std::vector<std::string>(page.begin(), page.begin() + c.first_page_head.size()), c.first_page_head);
        // Two maps are bound to certain modes. These loops go through the full offer and not just
        // the first page, so a stray map on a later page is found too.
        if (c.mode != "standard" && c.mode != "endless" && c.mode != "unarmed") {
            for (const std::string& id : offered) EXPECT_NE(id, "the_accordium");
        }
        if (c.mode != "standard" && c.mode != "endless" && c.mode != "expedition") {
            for (const std::string& id : offered) EXPECT_NE(id, "sunken_ship");
        }
    }
}

TEST(MapSelect, APageLeftOverFromAnotherModeIsPulledBackAndStored) {
    CombatProbe rt;
    add_pack_maps(rt);
    // Pages count from 0, so 2 is the third: it skips 12 of the 14 maps and shows the last two.
    rt.map_select_page = 2;
    EXPECT_EQ(ids(rt.get_visible_map_select_defs()), (std::vector<std::string>{"containment_annex", "blacksite_nine"}));
    EXPECT_EQ(rt.map_select_page, 2);

    // The unarmed mode has a single page, so the stored 2 is out of range. The getter does more
    // than read here: it writes the corrected page back to map_select_page.
    rt.selected_game_mode = "unarmed";
    EXPECT_EQ(rt.get_visible_map_select_defs().size(), 2u);
    EXPECT_EQ(rt.map_select_page, 0);
    rt.map_select_page = -3;
    // Called for that correction alone; a negative page comes up to 0.
    rt.get_visible_map_select_defs();
    EXPECT_EQ(rt.map_select_page, 0);
}

TEST(ShopItems, CategoryOfAnItemIdWithItsFallBacks) {
    CombatProbe rt;
    // This row has no category, and it must read as empty just like an id that is not in the shop.
    rt.shop_items.append(Dictionary{{"id", "mystery_box"}, {"name", "MYSTERY"}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},        {"no_such_item", "empty"}, {"mystery_box", "empty"},
        {"pistol", "weapon"}, {"flashlight", "tool"},    {"ballistic_vest", "special"},
    };
    for (const auto& [id, category] : cases) EXPECT_EQ(rt.get_item_category(id), category) << id;
    EXPECT_EQ(rt.get_shop_item("pistol").get("id").as_string(), "pistol");
    EXPECT_TRUE(rt.get_shop_item("no_such_item").empty());
}

// Mode and map are both needed, and each of the two refusals gets one of them wrong.
TEST(SelectionLookups, TheRenovationSiteRunIsTheUnarmedModeOnItsMap) {
    CombatProbe rt;
    rt.selected_game_mode = "unarmed";
    rt.selected_map = "the_accordium";
    EXPECT_TRUE(rt.is_accordium_run());
    rt.selected_map = "grand_hotel";
    EXPECT_FALSE(rt.is_accordium_run());
    rt.selected_game_mode = "standard";
    rt.selected_map = "the_accordium";
    EXPECT_FALSE(rt.is_accordium_run());
}

}  // namespace
