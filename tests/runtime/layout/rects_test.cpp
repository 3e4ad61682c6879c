/*
 * Pins the layout rectangles and the hit test that reads a pointer position against them. The hit
 * tests name a screen and a point and expect a control's name, or an empty string where nothing is
 * hit. The rectangle tests change tables, page numbers or flags on the runtime and compare the
 * resulting positions with worked figures. Paging state lives in the runtime, and asking for a
 * page's contents can also correct the stored page number, so the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/layout/layout_probe.hpp"

using layout_test::LayoutProbe;
using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

namespace {

Rect2 at(const Array& rects, size_t i) { return rects[i].as_rect2(); }
Rect2 key(const Dictionary& rects, const char* k) { return rects.get(k).as_rect2(); }

// The tolerance of 0.01 absorbs rounding in divided widths such as 1136 / 3, while a shift of a
// single pixel still fails.
void expect_rect(Rect2 got, double x, double y, double w, double h) {
    EXPECT_NEAR(got.position.x, x, 0.01);
    EXPECT_NEAR(got.position.y, y, 0.01);
    EXPECT_NEAR(got.size.x, w, 0.01);
    EXPECT_NEAR(got.size.y, h, 0.01);
}

// Drops rows from the end, so the remaining indexes keep their meaning. A table already shorter
// than n is left as it is.
void keep_first(Array& table, size_t n) {
    while (table.size() > n) table.pop_back();
}

}  // namespace

// The screens a player walks from the menu to a shift and back, control by control: the top-left
// corner of each control hits it, its right and bottom edges do not.
TEST(LayoutHitTest, EveryControlOwnsItsTopLeftAndNotItsFarEdges) {
    LayoutProbe rt;
    struct Screen {
        const char* screen;
        std::function<void()> set_up;
        // A lower bound, so a screen may offer more controls than this; it mainly keeps an empty
        // list from passing.
        size_t at_least;
    };
    const Screen screens[] = {
        {"menu", [] {}, 7},
        {"mode_select", [] {}, 1 + 8},
        {"map_select", [] {}, 1 + 2 + 2},
        {"difficulty_select", [] {}, 1 + 2 + 7 + 3},
        {"depot", [] {}, 1 + 4},
        {"game",
         [&] {
             // One runtime serves all the rows, so this state stays set for the screens listed
             // after it.
             rt.screen = "game";
             rt.game_paused = true;
         },
         3},
        {"summary", [] {}, 2},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.screen);
        s.set_up();
        const Array controls = rt.screen_controls(s.screen);
        EXPECT_GE(controls.size(), s.at_least);
        for (const plume::Variant& c : controls) {
            const std::string name = c.dict().get("name").as_string();
            const Rect2 r = c.dict().get("rect").as_rect2();
            SCOPED_TRACE(name);
            if (name == "NEXT PAGE") continue;
            EXPECT_EQ(rt.hit_test(s.screen, r.position), name);
            EXPECT_EQ(rt.hit_test(s.screen, r.position + Vector2(0.5f, 0.5f)), name);
            // end() is position plus size, the first coordinate past the control. Only the
            // control's own name is ruled out here, because a neighbour or empty space may lie at
            // that point.
            EXPECT_NE(rt.hit_test(s.screen, Vector2(r.end().x, r.position.y)), name);
            EXPECT_NE(rt.hit_test(s.screen, Vector2(r.position.x, r.end().y)), name);
        }
    }
}

TEST(LayoutHitTest, NamedPointsOfTheWalkedScreens) {
    LayoutProbe rt;
    struct Case {
        const char* screen;
        Vector2 point;
        const char* name;
    };
    // The CLOCK IN points trace one rectangle: from 760, 238 up to but not including 1180, 288,
    // with its centre at 970, 263. The next button starts at y 296, which leaves the gap of 8 that
    // the row at 288 probes.
    const Case cases[] = {
        {"menu", {970, 263}, "CLOCK IN"},
        {"menu", {760, 238}, "CLOCK IN"},
        {"menu", {1179.9f, 287.9f}, "CLOCK IN"},
        {"menu", {760, 288}, ""},  // the gap between two buttons
        {"menu", {760, 296}, "SECURITY DEPOT"},
        {"menu", {760, 586}, "ABOUT / PRIVACY"},
        {"menu", {60, 60}, ""},  // no back area on the menu
        {"mode_select", {43, 195}, "MODE standard"},
        {"mode_select", {347, 195}, "MODE story"},
        {"mode_select", {43, 393}, "MODE endless"},
        {"mode_select", {347, 393}, "MODE backrooms"},
        {"mode_select", {46, 42}, "< BACK"},
        {"map_select", {235, 125}, "MAP corvane_plaza"},
        {"map_select", {515, 125}, "MAP grand_hotel"},
        {"map_select", {795, 125}, ""},  // a third card only with a third map
        {"map_select", {725, 650}, "MAPS >"},
        {"difficulty_select", {87, 134}, "DIFFICULTY weenie"},
        {"difficulty_select", {843, 134}, "DIFFICULTY understaffed"},
        {"difficulty_select", {98 + 156 * 6, 650}, "CHIP nightmare_raid"},
        {"difficulty_select", {344, 575}, "< CONTRACTS"},
        {"depot", {665, 405}, "RESOURCE PACKS"},
        {"depot", {615, 190}, ""},
        {"summary", {455, 600}, "FILE REPORT & RETURN"},
        {"summary", {46, 42}, "< BACK"},  // live although the summary draws no back button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.name);
        EXPECT_EQ(rt.hit_test(c.screen, c.point), c.name);
    }
}

// The flags pile up on one runtime and are not reset between steps, so each step shows which layer
// wins over those opened before it. Moving a step changes what the later ones are tested against.
TEST(LayoutHitTest, OpenDialogsAndOverlaysTakeEveryRelease) {
    LayoutProbe rt;
    rt.menu_ui_minimized = true;
    EXPECT_EQ(rt.hit_test("menu", {970, 263}), "");
    EXPECT_EQ(rt.hit_test("menu", {1030, 28}), "RESTORE MENU");

    EXPECT_EQ(rt.hit_test("game", {1176, 26}), "II");
    // The pause dialog covers the button that was hit a moment ago at the same point.
    rt.game_paused = true;
    EXPECT_EQ(rt.hit_test("game", {1176, 26}), "");
    EXPECT_EQ(rt.hit_test("game", {465, 520}), "ABANDON SHIFT");
    rt.pause_settings_open = true;
    EXPECT_EQ(rt.hit_test("game", {465, 520}), "");  // between two quick-settings rows
    EXPECT_EQ(rt.hit_test("game", {430, 592}), "BACK TO PAUSE MENU");
    // The rows are 45 apart, so row 7 starts at 210 + 315 = 525. The point at y 520 above falls
    // just short of it, in the gap after row 6.
    EXPECT_EQ(rt.hit_test("game", {290, 210 + 45 * 7}), "SETTING 7");
    // The resume prompt outranks the quick settings, which are still open: the point that gave
    // BACK TO PAUSE MENU now gives nothing.
    rt.checkpoint_resume_prompt = true;
    EXPECT_EQ(rt.hit_test("game", {430, 592}), "");
    EXPECT_EQ(rt.hit_test("game", {420, 492}), "END SHIFT");

    rt.pending_shop_purchase_index = 3;
    // This is the point that gives < BACK on other screens; a pending purchase blocks it.
    EXPECT_EQ(rt.hit_test("depot_items", {46, 42}), "");
    EXPECT_EQ(rt.hit_test("depot_items", {660, 465}), "CANCEL");
}

// The worked figures: rows centred on the canvas, spans divided among the visible cards.
TEST(LayoutRects, CentredRowsAndDividedSpans) {
    LayoutProbe rt;
    ASSERT_EQ(rt.difficulty_defs.size(), 7u);

    Array cards = rt.difficulty_rects();
    ASSERT_EQ(cards.size(), 3u);
    // Three cards of 350 with two gaps of 28 take 1106. On a canvas 1280 wide that leaves 174, or
    // 87 on each side, and each card starts 378 after the one before.
    expect_rect(at(cards, 0), 87, 134, 350, 424);
    expect_rect(at(cards, 1), 465, 134, 350, 424);
    expect_rect(at(cards, 2), 843, 134, 350, 424);
    const Array chips = rt.difficulty_progression_rects();
    ASSERT_EQ(chips.size(), 7u);
    // Seven chips of 148 with six gaps of 8 take 1084, so the row starts at (1280 - 1084) / 2 =
    // 98.
    for (size_t i = 0; i < 7; ++i) expect_rect(at(chips, i), 98 + 156.0 * double(i), 650, 148, 34);

    rt.difficulty_select_page = 2;  // the seventh difficulty alone
    cards = rt.difficulty_rects();
    ASSERT_EQ(cards.size(), 1u);
    // A card alone on its page is centred: (1280 - 350) / 2 = 465.
    expect_rect(at(cards, 0), 465, 134, 350, 424);
    rt.difficulty_defs.clear();  // still one card; nothing pairs with it
    EXPECT_EQ(rt.difficulty_rects().size(), 1u);
    EXPECT_TRUE(rt.difficulty_visible_indices().empty());

    ASSERT_GE(rt.skins.size(), 12u);
    keep_first(rt.skins, 11);  // pages of 4, 4, 3
    rt.officer_depot_page = 2;
    Array officers = rt.uniform_rects();
    ASSERT_EQ(officers.size(), 3u);
    // The row spans 1164, and the gaps of 14 come off before it is divided: (1164 - 2 * 14) / 3 =
    // 378.67 for three cards, (1164 - 3 * 14) / 4 = 280.5 for four, and the whole 1164 for one.
    expect_rect(at(officers, 0), 58, 214, 1136.0 / 3.0, 344);
    EXPECT_NEAR(at(officers, 2).position.x, 58 + 2 * (1136.0 / 3.0 + 14), 0.01);
    EXPECT_NEAR(std::round(at(officers, 1).size.x * 100) / 100, 378.67, 1e-3);
    rt.officer_depot_page = 0;
    EXPECT_NEAR(at(rt.uniform_rects(), 3).size.x, 280.5, 1e-3);
    keep_first(rt.skins, 1);
    expect_rect(at(rt.uniform_rects(), 0), 58, 214, 1164, 344);

    const Array select = rt.officer_select_rects();  // one officer: still at most 188 wide
    expect_rect(at(select, 0), 50, 126, 188, 220);
}

TEST(LayoutRects, PagedListsBringAPageLeftTooHighBack) {
    LayoutProbe rt;
    // Seven difficulties at three a page make pages 0 to 2. The call both answers for page 2,
    // which holds index 6 alone, and writes 2 back to the field.
    rt.difficulty_select_page = 9;
    EXPECT_EQ(rt.difficulty_visible_indices(), (Array{6}));
    EXPECT_EQ(rt.difficulty_select_page, 2);
    rt.difficulty_select_page = -4;
    EXPECT_EQ(rt.difficulty_visible_indices(), (Array{0, 1, 2}));
    EXPECT_EQ(rt.difficulty_select_page, 0);

    // The same seven officers page differently on the two screens: page 1 holds one card on the
    // select screen and three in the depot, whose pages take four.
    keep_first(rt.skins, 7);
    rt.officer_select_page = 5;
    // This call has to come before the page is read, since it is what brings the 5 down to 1.
    const Array select_cards = rt.officer_select_rects();  // the drawing clamps as it asks
    EXPECT_EQ(rt.officer_select_page, 1);
    ASSERT_EQ(select_cards.size(), 1u);
    rt.officer_depot_page = 5;
    EXPECT_EQ(rt.officer_depot_visible_indices(), (Array{4, 5, 6}));
    EXPECT_EQ(rt.officer_depot_page, 1);

    rt.skins.clear();
    rt.officer_depot_page = 3;
    EXPECT_TRUE(rt.officer_depot_visible_indices().empty());
    EXPECT_EQ(rt.officer_depot_page, 0);
    // Nothing to list still counts as one page, not zero.
    EXPECT_EQ(rt.database_total_pages(0), 1);
    EXPECT_EQ(rt.database_total_pages(17), 3);
}

TEST(LayoutRects, ControlsThatFollowTheirCardOrTheirRows) {
    LayoutProbe rt;
    // The buttons are placed from the card passed in: 12 in from its left edge, 119 below its top,
    // 10 apart, with the right one ending 12 short of the card's right edge at 629.
    const Dictionary train = rt.training_skill_action_rects(Rect2(344, 510, 285, 158));
    expect_rect(key(train, "train"), 356, 629, 124, 29);
    expect_rect(key(train, "equip"), 490, 629, 127, 29);
    const Dictionary cls = rt.officer_class_action_rects(at(rt.officer_class_rects(), 3));
    expect_rect(key(cls, "apply"), 678, 562, 160, 34);
    expect_rect(key(cls, "save"), 850, 562, 190, 34);
    expect_rect(key(cls, "clear"), 1052, 562, 155, 34);
    expect_rect(key(rt.loadout_control_rects("special"), "right"), 895, 530, 60, 52);
    expect_rect(key(rt.loadout_control_rects("anything"), "left"), 325, 390, 60, 52);
    // Four columns: index 11 is 2 * 4 + 3, so row 2 and column 3. The mode cards below wrap the
    // same way, which puts index 5 in row 1 and column 1.
    expect_rect(at(rt.shop_item_rects(), 11), 42 + 309 * 3, 158 + 128 * 2, 285, 120);
    expect_rect(at(rt.mode_rects(), 5), 43 + 304, 195 + 198, 282, 176);
    expect_rect(at(rt.map_select_rects(), 1), 515, 125, 250, 250);

    EXPECT_EQ(rt.settings_rects().size(), 8u);
    expect_rect(at(rt.settings_rects(), 7), 290, 101 + 66 * 7, 700, 52);
    // The selector adds a ninth row, so the rows get lower and closer to fit: the last one ends at
    // 572 + 48 = 620. At the wider spacing of 66 it would end at 681.
    rt.mp_network_selector_enabled = true;
    EXPECT_EQ(rt.settings_rects().size(), 9u);
    expect_rect(at(rt.settings_rects(), 8), 290, 92 + 60 * 8, 700, 48);
    rt.mp_network_selector_enabled = false;
    EXPECT_EQ(rt.settings_rects().size(), 8u);
}
