// The incident history hub, the paged achievements and the stats rows, drawn from save data.
#include <gtest/gtest.h>

#include "crew_probe.hpp"

namespace render_test {
namespace {

// Achievement cards are the 545 x 100 panels.
std::vector<Rect2> achievement_cards(const plume::RecordingCanvas& c) {
    std::vector<Rect2> out;
    // Only filled rectangles count: an unlocked card also has an outline over the same area and
    // would be found twice. Draw order is kept, so index 0 is the first card on the page.
    for (const CanvasCall* r : c.find(CanvasOp::RECT))
        if (r->filled && r->rect.size == Vector2(545, 100)) out.push_back(r->rect);
    return out;
}

TEST(Achievements, TheLastPageHoldsTheRemainderAndThePageIsClamped) {
    CrewBench b;
    CrewProbe& p = b.probe();
    const int64_t count = int64_t(p.achievement_defs().size());
    // Rounds up to whole pages of eight: (33 + 7) / 8 is 5. The last page then holds 33 - 32 = 1
    // card.
    const int64_t pages = (count + 7) / 8;
    // The single card expected below depends on this count, so a change to the achievement table
    // stops the test here and not at a puzzling card number.
    ASSERT_EQ(count, 33);
    p.achievement_page = 99;
    const auto& c = b.draw("achievements");
    // Pages count from 0, so 99 is cut to 4 and written back to the field, while the label shows 5
    // / 5.
    EXPECT_EQ(p.achievement_page, pages - 1);
    EXPECT_TRUE(c.has_text(plume::fmt("PAGE %d / %d", pages, pages)));
    const std::vector<Rect2> cards = achievement_cards(c);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].position, Vector2(70, 135));

    p.achievement_page = 0;
    b.draw("achievements");
    const std::vector<Rect2> full = achievement_cards(b.canvas);
    ASSERT_EQ(full.size(), 8u);
    EXPECT_EQ(full[1].position, Vector2(645, 135));
    // Cards fill two columns row by row, 120 units apart downward. Index 7 is the right card of
    // the fourth row: 135 + 3 * 120 = 495.
    EXPECT_EQ(full[7].position, Vector2(645, 495));
}

TEST(Achievements, UnlockedCardsAreOutlinedAndLockedOnesGreyed) {
    CrewBench b;
    CrewProbe& p = b.probe();
    p.save_data["stats"].as_dictionary().set("runs", 1);  // unlocks the first shift
    const auto& c = b.draw("achievements");
    const Dictionary first = p.achievement_defs()[0].as_dictionary();
    // Confirms that the saved run really unlocked the first achievement; otherwise the outline
    // check below would be looking at a locked card.
    ASSERT_TRUE(first.get("done", false).booleanize());
    const auto outline = outlines_at(c, Rect2(70, 135, 545, 100));
    ASSERT_FALSE(outline.empty());
    EXPECT_TRUE(same_colour(outline[0]->color, Color::from_hex("#dce870")));
    EXPECT_GE(c.find_texts_containing("UNLOCKED").size(), 1u);
    // UNLOCKED contains LOCKED, so the first card's label matches this search as well. The second
    // match has to come from another text.
    EXPECT_GE(c.find_texts_containing("LOCKED").size(), 2u);
}

TEST(Achievements, AMissingIconLeavesTheRestOfTheCard) {
    CrewBench b;
    CrewProbe& p = b.probe();
    // Replaces the real table with two rows that differ in whether their icon exists, so a missing
    // picture can be told from a page that draws none.
    p.achievement_rows = plume::Array{Dictionary{{"id", "a"},
                                                 {"name", "NO PICTURE"},
                                                 {"desc", "Drawn without its icon."},
                                                 {"icon", "no_such_icon"},
                                                 {"done", true}},
                                      Dictionary{{"id", "b"},
                                                 {"name", "WITH PICTURE"},
                                                 {"desc", "Drawn with its icon."},
                                                 {"icon", "achievement_first_day"},
                                                 {"done", false}}};
    const auto& c = b.draw("achievements");
    for (const char* t : {"NO PICTURE", "Drawn without its icon.", "UNLOCKED", "WITH PICTURE", "LOCKED"})
        EXPECT_TRUE(c.has_text(t)) << t;
    int icons = 0;
    // Icons are recognised by their 70 x 70 size; other textures on the screen do not count.
    for (const CanvasCall* t : c.find(CanvasOp::TEXTURE_RECT)) icons += t->rect.size == Vector2(70, 70);
    EXPECT_EQ(icons, 1);
    EXPECT_TRUE(c.has_text("PAGE 1 / 1"));
}

TEST(Achievements, TheAccountButtonIsHighlightedOnlyWhileLinked) {
    for (bool linked : {false, true}) {
        CrewBench b;
        b.probe().account.linked = linked;
        // The same status text is set in both rounds, so it must be shown whether or not the
        // account is linked; only the button's fill may change.
        b.probe().account.status_text = "LINKED // DALE";
        const auto& c = b.draw("achievements");
        const auto fill = fills_at(c, b.probe().achievement_account_rect());
        ASSERT_FALSE(fill.empty());
        // Comparing with linked checks both directions: the highlight must be there when linked
        // and absent when not.
        EXPECT_EQ(same_colour(fill[0]->color, PRIMARY_FILL), linked);
        EXPECT_TRUE(c.has_text("CORVANE ACCOUNT"));
        EXPECT_TRUE(c.has_text("LINKED // DALE"));
    }
}

TEST(Stats, RowsShowWholeNumbersAndTheLongestSurvival) {
    CrewBench b;
    CrewProbe& p = b.probe();
    // Replaces all the stats, so the final score has no entry and must read as 0. Fractions are
    // cut, not rounded: 17.9 wins show as 17, and 75.9 seconds become 75, shown as 1:15.
    p.save_data["stats"] =
        Dictionary{{"runs", 42}, {"wins", 17.9}, {"total_kills", 1280}, {"best_kills", 96}, {"best_time", 75.9}};
    // A fractional balance is cut as well, so 18450.7 shows as 18450.
    p.save_data["credits"] = 18450.7;
    p.save_data["employee_appreciation_points"] = 12;
    const auto& c = b.draw("stats");
    EXPECT_TRUE(c.has_text(plume::fmt("INCIDENT HISTORY // %d REPORT PTS", p.report_points())));
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"SHIFTS ATTEMPTED", "42"},           {"SHIFTS COMPLETED", "17"},
        {"TOTAL INCIDENTS RESOLVED", "1280"}, {"BEST SINGLE-SHIFT INCIDENTS", "96"},
        {"LONGEST SURVIVAL", "1:15"},         {"BEST FINAL SCORE", "0"},
        {"SHIFT CREDITS", "18450"},           {"EMPLOYEE APPRECIATION POINTS", "12"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const CanvasCall* label = c.find_text(rows[i].first);
        ASSERT_NE(label, nullptr) << rows[i].first;
        // Rows are 66 units apart and 50 high, so the panels never overlap, and a text inside one
        // belongs to that row alone.
        const Rect2 panel(260, 142 + 66 * float(i), 760, 50);
        EXPECT_TRUE(panel.has_point(label->text_origin)) << rows[i].first;
        // The value is the right-aligned yellow text on the same row.
        bool found = false;
        for (const CanvasCall* t : c.find(CanvasOp::TEXT))
            found = found || (t->text == rows[i].second && t->align == plume::TextAlign::RIGHT &&
                              panel.has_point(t->text_origin));
        EXPECT_TRUE(found) << rows[i].first << " " << rows[i].second;
    }
}

TEST(IncidentHistory, TheCardsSummariseShiftsAndUnlocks) {
    CrewBench b;
    CrewProbe& p = b.probe();
    // The stats have to be set before the unlocked achievements are counted below, since a saved
    // run can itself unlock one. The 40.6 kills show as 40.
    p.save_data["stats"] = Dictionary{{"runs", 3}, {"total_kills", 40.6}};
    int64_t done = 0;
    // Counts from the same definitions the screen uses, so the test need not know which
    // achievements three shifts unlock.
    for (const plume::Variant& a : p.achievement_defs()) done += a.dict().get("done", false).booleanize();
    const auto& c = b.draw("history");
    EXPECT_TRUE(c.has_text("3 SHIFTS // 40 INCIDENTS"));
    EXPECT_TRUE(c.has_text(plume::fmt("%d / 33 UNLOCKED", done)));
    EXPECT_EQ(c.find_texts_containing("OPEN").size(), 2u);
}

}  // namespace
}  // namespace render_test
