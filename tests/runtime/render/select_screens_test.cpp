// The mode, map and difficulty select screens: locked cards, pages and the progression strip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/map_library.hpp"
#include "screens_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;
using ::testing::Not;

// The lock is driven by one save flag, and each state gets a bench of its own so that nothing
// drawn or saved in the first pass reaches the second.
TEST(ModeSelect, TheBackroomsCardIsClassifiedUntilTheDoorIsFound) {
    for (bool found : {false, true}) {
        ScreensBench b;
        ScreensProbe& r = b.probe();
        r.save_data.set("backrooms_unlocked", found);
        // The row is found by its id, so the test does not depend on the order of the modes.
        plume::Dictionary backrooms;
        for (const plume::Variant& row : r.game_mode_defs)
            if (row.dict().get("id").as_string() == "backrooms") backrooms = row.dict();
        ASSERT_FALSE(backrooms.empty());
        const auto& canvas = b.draw("mode_select");
        const auto texts = canvas.texts();
        // The classified line wraps in the card's width.
        EXPECT_EQ(canvas.find_texts_containing("CLASSIFIED // FIND THE UNMARKED").size(), found ? 0u : 1u);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "LOCKED"), found ? 0 : 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "CREDITS x1.50"), found ? 1 : 0);
        // Ties the "CREDITS x1.50" label to the table: if the multiplier changes, this line fails
        // and points at the cause.
        EXPECT_DOUBLE_EQ(backrooms.get("credit_mult").as_float(), 1.5);
        EXPECT_THAT(texts, Contains(backrooms.get("name").as_string()));
        // Every other mode shows its multiplier either way.
        EXPECT_EQ(
            std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("CREDITS x"); }),
            int64_t(r.game_mode_defs.size()) - (found ? 0 : 1));
    }
}

// Every mode card shows its whole description, every line above the credits line at its foot.
TEST(ModeSelect, EveryDescriptionIsShownWholeAboveTheCreditsLine) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    // A locked card hides its credits line, and the null check below needs one on every card.
    r.save_data.set("backrooms_unlocked", true);
    const auto& canvas = b.draw("mode_select");
    const plume::Array cards = r.mode_rects();
    ASSERT_GE(cards.size(), r.game_mode_defs.size());
    for (size_t i = 0; i < r.game_mode_defs.size(); ++i) {
        const plume::Dictionary mode = r.game_mode_defs[i].as_dictionary();
        SCOPED_TRACE(mode.get("id").as_string());
        const Rect2 card = cards[i].as_rect2();
        const CanvasCall* credits = nullptr;
        std::vector<const CanvasCall*> desc;
        for (const CanvasCall* t : canvas.find(CanvasOp::TEXT)) {
            // A text belongs to the card that contains its origin. What is neither the credits
            // line nor the name is taken as a description line, so any further text on a card
            // would end up in the comparison below.
            if (!card.has_point(t->text_origin)) continue;
            if (t->text.starts_with("CREDITS x")) credits = t;
            else if (t->text != mode.get("name").as_string()) desc.push_back(t);
        }
        ASSERT_NE(credits, nullptr);
        std::string shown;
        for (const CanvasCall* line : desc) {
            // Lines are joined in drawing order with one space, which undoes the wrapping. A
            // dropped, shortened or reordered line makes the result differ from the table's text.
            shown += (shown.empty() ? "" : " ") + line->text;
            // Compares the bottom of the line with the top of the credits text, allowing 0.3 of
            // the font size below the origin and 0.8 above it. With both at size 20 and the
            // credits at y 200, the line's origin may be no lower than 200 - 16 - 6 = 178.
            EXPECT_LE(line->text_origin.y + 0.3f * float(line->text_draw_size),
                      credits->text_origin.y - 0.8f * float(credits->text_draw_size))
                << line->text;
            EXPECT_LE(line->text_origin.x + line->text_width, card.end().x - 8.0f) << line->text;
        }
        EXPECT_EQ(shown, mode.get("desc").as_string());
    }
}

TEST(MapSelect, APreviewLaysTheStartRoomsLayersOverOneInset) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.selected_game_mode = "standard";
    const auto& canvas = b.draw("map_select");
    const plume::Array maps = r.get_visible_map_select_defs();
    const plume::Array cards = r.map_select_rects();
    ASSERT_GE(maps.size(), 2u);
    for (size_t i = 0; i < maps.size(); ++i) {
        const std::string id = maps[i].dict().get("id").as_string();
        const Rect2 card = cards[i].as_rect2();
        // The preview sits 10 inside the card's left, top and right edges and is 125 high: a card
        // at (100, 150) that is 300 wide has its inset at (110, 160), 280 wide.
        const Rect2 inset(card.position + Vector2(10, 10), {card.size.x - 20, 125});
        const std::string start = r.map_lib->get_start_room(id);
        // A room need not have a picture for each layer, so the expected number is counted from
        // the library. Drawing must put that many textures on exactly this rectangle, one over the
        // other.
        int layers = 0;
        for (const char* layer : {"ground", "structures", "props"})
            layers += bool(r.map_lib->get_room_texture(id, start, layer));
        int drawn = 0;
        for (const CanvasCall* t : canvas.find(CanvasOp::TEXTURE_RECT)) drawn += t->rect == inset;
        EXPECT_EQ(drawn, layers) << id;
    }
    EXPECT_TRUE(canvas.has_text(
        plume::fmt("%s // PAGE 1 / %d", r.get_game_mode_def().get("name").as_string(), r.map_select_pages())));
}

TEST(MapSelect, APageLeftOverFromAnotherModeShowsTheLastPage) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.selected_game_mode = "unarmed";
    // Two maps are visible in this mode and they fit on one page, so index 4 is out of range.
    // Drawing must write the corrected index back to the runtime, not just display page 1.
    r.map_select_page = 4;
    const auto& canvas = b.draw("map_select");
    EXPECT_EQ(r.map_select_page, 0);
    EXPECT_EQ(canvas.find_texts_containing("// PAGE 1 / 1").size(), 1u);
    EXPECT_EQ(r.get_visible_map_select_defs().size(), 2u);
}

TEST(DifficultySelect, LockedCardsReadAsLockedWithAPadlock) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.save_data.set("difficulty_clears", plume::Array());
    r.selected_game_mode = "standard";
    r.save_data.set("onboarding_completed", false);
    const auto& canvas = b.draw("difficulty_select");
    EXPECT_TRUE(canvas.has_text("AVAILABLE // FIRST RUN INCLUDES GUIDANCE"));
    EXPECT_TRUE(canvas.has_text("LOCKED // BEAT EASY // WEENIE HUT"));
    EXPECT_TRUE(canvas.has_text("NON-BOSS HP  x1.25"));
    // One padlock (its shackle arc) per locked card of the page: standard and understaffed.
    EXPECT_EQ(canvas.find(CanvasOp::ARC).size(), 2u);
    EXPECT_TRUE(canvas.has_text("CONTRACTS 1-3 / 7"));

    // The second draw records on the same bench canvas, so the reference taken above shows the new
    // frame. Clearing the first contract opens the next one, and the padlocks drop from two to
    // one.
    r.save_data.set("difficulty_clears", plume::Array{"weenie"});
    r.save_data.set("onboarding_completed", true);
    b.draw("difficulty_select");
    EXPECT_TRUE(canvas.has_text("AVAILABLE // SELECT CONTRACT"));
    EXPECT_FALSE(canvas.has_text("LOCKED // BEAT EASY // WEENIE HUT"));
    EXPECT_EQ(canvas.find(CanvasOp::ARC).size(), 1u);
}

TEST(DifficultySelect, TheLastPageCentresItsOneCardAndTheStripMarksThePage) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    // Pages count from 0 and hold three cards, so page 2 starts at index 6, the seventh and last
    // contract.
    r.difficulty_select_page = 2;
    const auto& canvas = b.draw("difficulty_select");
    EXPECT_TRUE(canvas.has_text("CONTRACTS 7-7 / 7"));
    // The lone card takes the middle place, centred on x = 465 + 175 = 640. The place starting at
    // x = 87, the left one of a full page, must stay empty.
    EXPECT_EQ(fills_at(canvas, Rect2(465, 134, 350, 424)).size(), 1u);
    EXPECT_TRUE(fills_at(canvas, Rect2(87, 134, 350, 424)).empty());
    const plume::Array chips = r.difficulty_progression_rects();
    ASSERT_EQ(chips.size(), 7u);
    for (size_t i = 0; i < chips.size(); ++i) {
        const auto outline = outlines_at(canvas, chips[i].as_rect2());
        ASSERT_EQ(outline.size(), 1u) << i;
        // The strip shows all seven contracts whatever the page. Only the chip of the contract on
        // this page, index 6, gets the thick outline.
        EXPECT_FLOAT_EQ(outline[0]->width, i == 6 ? 3.0f : 1.0f) << i;
    }
    EXPECT_TRUE(canvas.has_text("07  NIGHTMARE"));
}

TEST(DifficultySelect, TheUnarmedModeShowsTheShiftLengthInPlaceOfHitPoints) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.selected_game_mode = "unarmed";
    r.save_data.set("difficulty_clears", plume::Array{"weenie", "standard"});
    const auto texts = b.draw("difficulty_select").texts();
    EXPECT_THAT(texts, Contains("SHIFT ~15 MIN"));
    EXPECT_THAT(texts, Contains("SHIFT ~12 MIN"));
    // The shift length replaces the hit point line, so no card may still show one in this mode.
    for (const std::string& t : texts) EXPECT_FALSE(t.starts_with("NON-BOSS HP")) << t;
}

}  // namespace
}  // namespace render_test
