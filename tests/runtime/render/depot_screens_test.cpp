// The depot hub and the equipment shop: the currency strip, item states, pages and the purchase
// confirmation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screens_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;

// Draws the depot hub and the shop through a recording canvas and checks the calls left on it.
// Each test sets the probe's fields first and then calls draw with a screen name, because
// everything it checks comes out of that one draw: texts, fills and outlines from the canvas,
// icons and depot_page from the probe. Most shop tests share the rows of shop_of_36, whose order
// fixes which card, page and price a given index must show.
Dictionary item(const std::string& id, int64_t price, const std::string& name = "") {
    return Dictionary{{"id", id},
                      {"name", name.empty() ? plume::to_upper(id) : name},
                      {"category", "tool"},
                      {"price", price},
                      {"desc", "A thing."}};
}

// 36 rows: the bolt cutters, a free item, a mega-pack item, an owned item, then priced fillers.
plume::Array shop_of_36() {
    // These four rows must stay at indexes 0 to 3: the item state test pairs its expected statuses
    // with the cards by position.
    plume::Array rows{item("bolt_cutters", 400), item("free_gum", 0), item("mega_thing", 900), item("owned_tool", 300)};
    // The loop starts at 4, so a filler's number is also its index and its price is 100 plus that
    // index: row 4 costs 104, row 5 costs 105.
    for (int i = rows.size(); i < 36; ++i) rows.push_back(item(plume::fmt("filler_%d", i), 100 + i));
    return rows;
}

// The item's name as the dialog draws it (size 20), apart from its card's.
bool has_dialog_name(const plume::RecordingCanvas& canvas, const std::string& name) {
    for (const CanvasCall* t : canvas.find(CanvasOp::TEXT))
        if (t->text == name && t->font_size == 20) return true;
    return false;
}

TEST(DepotHub, CardsCountTheirTablesUnderTheCurrencyStrip) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.save_data.set("credits", 1840);
    r.save_data.set("employee_appreciation_points", 7);
    const auto texts = b.draw("depot").texts();
    EXPECT_THAT(texts, Contains("SHIFT CREDITS: 1840    //    EMPLOYEE APPRECIATION POINTS: 7"));
    EXPECT_THAT(texts, Contains(plume::fmt("%d SKILLS // 4 ACTIVE // OPEN", int64_t(r.training_skill_defs.size()))));
    EXPECT_THAT(texts, Contains(plume::fmt("%d DEPOT ITEMS // OPEN", int64_t(r.shop_items.size()))));
    EXPECT_THAT(texts, Contains(plume::fmt("%d OFFICERS // OPEN", int64_t(r.skins.size()))));
    // Contains compares whole strings, so the longer lines that end in OPEN cannot satisfy this.
    EXPECT_THAT(texts, Contains("OPEN"));
    const auto packs = outlines_at(b.canvas, r.depot_rects()[3].as_rect2());
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_TRUE(same_colour(packs[0]->color, Color::from_hex("#7c6bd8")));
}

TEST(EquipmentShop, EachItemShowsItsState) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.shop_items = shop_of_36();
    r.mega = {"mega_thing"};
    r.available = {"owned_tool"};
    // The bolt cutters are listed as owned too, yet their card must still offer three more: the
    // held count of 2 decides the status, not the ownership.
    r.save_data.set("owned_items", plume::Array{"owned_tool", "bolt_cutters"});
    r.save_data.set("consumables", Dictionary{{"bolt_cutters", 2}});
    const auto& canvas = b.draw("depot_items");
    const plume::Array cards = r.shop_item_rects();
    struct Expect {
        std::string status;
        const char* outline;
    };
    const Expect expected[] = {{"CUTTERS x2 // +3 FOR 400 CREDITS", "#53656a"},
                               {"FREE", "#53656a"},
                               {"ACTIVE // EQUIP IN LOADOUT", "#8e72a6"},
                               {"OWNED", "#dce870"},
                               {"104 CREDITS", "#53656a"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_TRUE(canvas.has_text(expected[i].status)) << expected[i].status;
        const auto outline = outlines_at(canvas, cards[i].as_rect2());
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_TRUE(same_colour(outline[0]->color, Color::from_hex(expected[i].outline))) << expected[i].status;
    }
    // One icon per card shown: 12 to a page, so 36 rows make exactly three pages.
    EXPECT_EQ(r.icons.size(), 12u);
    EXPECT_EQ(r.icons[0], "bolt_cutters@0.76");
    EXPECT_TRUE(canvas.has_text("PAGE 1 / 3"));
}

TEST(EquipmentShop, PagesClampWhereTheyAreShownAndKeepTheClampedPage) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.shop_items = shop_of_36();
    r.depot_page = 9;
    const auto& canvas = b.draw("depot_items");
    // Pages count from 0, so 9 is cut to 2 and written back to the field. That page starts at row
    // 2 * 12 = 24, which is filler_24.
    EXPECT_EQ(r.depot_page, 2);
    EXPECT_TRUE(canvas.has_text("PAGE 3 / 3"));
    EXPECT_EQ(r.icons.front(), "filler_24@0.76");
    EXPECT_EQ(r.icons.size(), 12u);
}

TEST(EquipmentShop, TheConfirmationShowsOnlyForAValidPendingRow) {
    struct Case {
        int64_t pending;
        std::string cost;  // "" when nothing is drawn
    };
    // Valid indexes run from 0 to 35, so -1 and 36 fall just outside either end. Row 0 has a
    // wording of its own for the charges, while row 5 takes the general one.
    for (const Case& c : {Case{-1, ""}, Case{36, ""}, Case{0, "BUY +3 CUTTER CHARGES // 400 CREDITS"},
                          Case{5, "COST // 105 CREDITS"}}) {
        ScreensBench b;
        ScreensProbe& r = b.probe();
        r.shop_items = shop_of_36();
        r.depot_page = 0;
        r.pending_shop_purchase_index = c.pending;
        const auto& canvas = b.draw("depot_items");
        const bool shown = !c.cost.empty();
        EXPECT_EQ(canvas.has_text("CONFIRM EQUIPMENT PURCHASE"), shown) << c.pending;
        int washes = 0;
        // Other fills may cover the whole screen as well, so only those in the dialog's
        // translucent black are counted.
        for (const CanvasCall* fill : fills_at(canvas, Rect2(0, 0, 1280, 720)))
            washes += same_colour(fill->color, Color(0, 0, 0, 0.64));
        EXPECT_EQ(washes, shown ? 1 : 0) << c.pending;
        // The checks below index shop_items with the pending value, which for -1 or 36 would read
        // outside the array.
        if (!shown) continue;
        EXPECT_TRUE(canvas.has_text(c.cost));
        EXPECT_TRUE(
            has_dialog_name(canvas, plume::to_upper(r.shop_items[size_t(c.pending)].dict().get("id").as_string())));
        // The dialog comes after the cards, so its larger icon is the last one noted.
        EXPECT_EQ(r.icons.back(), r.shop_items[size_t(c.pending)].dict().get("id").as_string() + "@1.05");
        EXPECT_TRUE(same_colour(fills_at(canvas, Rect2(390, 465, 230, 58))[0]->color, PRIMARY_FILL));
    }
}

TEST(EquipmentShop, ARowWithoutANameShowsItsIdInTheConfirmation) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    // With only an id in the row, the dialog shows that id as written, not in capitals, and the
    // absent price reads as 0.
    r.shop_items = plume::Array{Dictionary{{"id", "mystery_box"}}};
    r.pending_shop_purchase_index = 0;
    const auto& canvas = b.draw("depot_items");
    EXPECT_TRUE(has_dialog_name(canvas, "mystery_box"));
    EXPECT_TRUE(canvas.has_text("COST // 0 CREDITS"));
}

}  // namespace
}  // namespace render_test
