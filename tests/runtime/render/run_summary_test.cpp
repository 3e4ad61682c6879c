// The run summary: its result rows by kind of run, the texts of a won and a lost shift, and the
// defaults of a record missing its keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screens_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Turns the rows into plain pairs, so that one comparison covers the labels, the values, their
// number and their order.
Rows rows_of(ScreensProbe& r) {
    Rows out;
    for (const auto& row : r.summary_rows()) out.emplace_back(row.label, row.value);
    return out;
}

TEST(RunSummary, RowsFollowTheKindOfRun) {
    struct Case {
        std::string name;
        Dictionary summary;
        Rows rows;
    };
    // Time is cut to whole seconds (125.7 is 2:05), and the crate and incident credits are summed:
    // 40 + 15 = 55. Missing numbers read as 0, but a missing level reads as 1. The rooms row takes
    // the place of the repairs only when at least one room was passed. A lost artifact with
    // integrity 0 shows 0%, while an absent key shows N/A, so the two must not be merged. A local
    // score of 0 still gives the accordium rows.
    const std::vector<Case> cases = {
        {"story level",
         Dictionary{{"time", 125.7},
                    {"kills", 14},
                    {"level", 3},
                    {"earned", 220},
                    {"incidents_fixed", 2},
                    {"crate_credits", 40},
                    {"incident_credits", 15}},
         {{"TIME ON PROPERTY", "2:05"},
          {"INCIDENTS RESOLVED", "14"},
          {"MAP REPAIRS", "2"},
          {"DOCUMENTATION LEVEL", "3"},
          {"SHIFT CREDITS EARNED", "+220"},
          {"CRATE + REPAIR CREDITS", "+55"}}},
        {"backrooms, no room passed",
         Dictionary{{"backrooms_rooms", 0}, {"incidents_fixed", 1}},
         {{"TIME ON PROPERTY", "0:00"},
          {"INCIDENTS RESOLVED", "0"},
          {"MAP REPAIRS", "1"},
          {"DOCUMENTATION LEVEL", "1"},
          {"SHIFT CREDITS EARNED", "+0"},
          {"CRATE + REPAIR CREDITS", "+0"}}},
        {"backrooms, seven rooms",
         Dictionary{{"backrooms_rooms", 7}},
         {{"TIME ON PROPERTY", "0:00"},
          {"INCIDENTS RESOLVED", "0"},
          {"BACKROOMS ROOMS", "7"},
          {"DOCUMENTATION LEVEL", "1"},
          {"SHIFT CREDITS EARNED", "+0"},
          {"CRATE + REPAIR CREDITS", "+0"}}},
        {"expedition, artifact lost",
         Dictionary{{"expedition_map", "egyptian_tomb"},
                    {"time", 61.0},
                    {"kills", 9},
                    {"expedition_bosses", 1},
                    {"expedition_secrets", 2},
                    {"expedition_integrity", 0},
                    {"earned", 300}},
         {{"TIME IN FIELD", "1:01"},
          {"INCIDENTS RESOLVED", "9"},
          {"THEME BOSSES DEFEATED", "1"},
          {"SECRETS FOUND", "2"},
          {"ARTIFACT INTEGRITY", "0%"},
          {"EXPEDITION CREDITS", "+300"}}},
        {"expedition without integrity",
         Dictionary{{"expedition_map", "abyssal_wreck"}},
         {{"TIME IN FIELD", "0:00"},
          {"INCIDENTS RESOLVED", "0"},
          {"THEME BOSSES DEFEATED", "0"},
          {"SECRETS FOUND", "0"},
          {"ARTIFACT INTEGRITY", "N/A"},
          {"EXPEDITION CREDITS", "+0"}}},
        {"accordium shift",
         Dictionary{
             {"accordium_score", 0}, {"accordium_tasks", 4}, {"earned", 80}, {"incident_credits", 30}, {"time", 600.0}},
         {{"TIME ON PROPERTY", "10:00"},
          {"TASKS COMPLETED", "4"},
          {"ACCORDIUM LOCAL SCORE", "0 PTS"},
          {"ACCORDIUM LOCAL RATING", "INCOMPLETE"},
          {"SHIFT PAY + LOCAL BONUS", "+80"},
          {"TASK CREDITS", "+30"}}},
    };
    for (const Case& c : cases) {
        // A new bench for each case keeps one run's record from reaching the next.
        ScreensBench b;
        b.probe().last_summary = c.summary;
        EXPECT_EQ(rows_of(b.probe()), c.rows) << c.name;
    }
}

TEST(RunSummary, AWonShiftShowsItsFiguresInTheirColumns) {
    ScreensBench b;
    // The scores are stored as doubles, yet they must appear without decimals. No failure_reason
    // is given, so the subtitle is the default one of a victory.
    b.probe().last_summary = Dictionary{{"victory", true},
                                        {"rating", "B"},
                                        {"final_score", 4174.0},
                                        {"score_points", 232.0},
                                        {"calling_card", "Mall cop"},
                                        {"time", 125.7},
                                        {"kills", 30},
                                        {"statuses", plume::Array{"WEENIE HUT", "NO REPORTS"}}};
    const auto& canvas = b.draw("summary");
    const CanvasCall* title = canvas.find_text("SHIFT COMPLETE");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(same_colour(title->color, Color::from_hex("#e5ec75")));
    EXPECT_TRUE(canvas.has_text("NO INCIDENTS AND NOTHING FURTHER TO REPORT."));
    // One string carries the rating, the total and the report points, so a change in its spacing
    // fails here as well.
    EXPECT_TRUE(canvas.has_text("RATING B    //    SCORE 4174    //    +232 REPORT PTS"));
    EXPECT_TRUE(canvas.has_text("CALLING CARD // Mall cop"));
    // The statuses are joined in their stored order with a pair of slashes between them.
    EXPECT_TRUE(canvas.has_text("SHIFT STATUS: WEENIE HUT // NO REPORTS"));
    // Values stand right-aligned in one column of 170, rows 40 apart.
    const CanvasCall* time = canvas.find_text("2:05");
    const CanvasCall* kills = canvas.find_text("30");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(kills, nullptr);
    EXPECT_EQ(time->align, plume::TextAlign::RIGHT);
    EXPECT_FLOAT_EQ(time->width, 170.0f);
    EXPECT_FLOAT_EQ(kills->global_text_origin().y - time->global_text_origin().y, 40.0f);
    // The texts differ in width, so their left ends differ too. Origin plus width gives the right
    // end, which must be the same for both.
    EXPECT_FLOAT_EQ(time->text_origin.x + time->text_width, kills->text_origin.x + kills->text_width);
    // The button is found by its exact place and must be filled once, in the colour of a primary
    // button.
    const auto button = fills_at(canvas, Rect2(455, 600, 370, 60));
    ASSERT_EQ(button.size(), 1u);
    EXPECT_TRUE(same_colour(button[0]->color, PRIMARY_FILL));
    EXPECT_TRUE(canvas.has_text("FILE REPORT & RETURN"));
    // Filing the report is the way out offered here, so the usual back button must not be drawn.
    EXPECT_FALSE(canvas.has_text("< BACK"));
}

// A missing victory flag counts as a defeat: the empty record of the last case gets the same title
// as the two that say so outright.
TEST(RunSummary, ADefeatShowsItsReasonOrTheDefaultPaperwork) {
    struct Case {
        Dictionary summary;
        std::string subtitle;  // "" when no subtitle line is drawn
    };
    // An empty reason and an absent one are different. The empty string is taken as given and
    // draws no subtitle, while a missing key brings the default sentence.
    for (const Case& c : {Case{Dictionary{{"victory", false}, {"failure_reason", "THE CART WON."}}, "THE CART WON."},
                          Case{Dictionary{{"victory", false}, {"failure_reason", ""}}, ""},
                          Case{Dictionary(), "THIS WILL REQUIRE ADDITIONAL PAPERWORK."}}) {
        ScreensBench b;
        b.probe().last_summary = c.summary;
        const auto& canvas = b.draw("summary");
        const CanvasCall* title = canvas.find_text("OFFICER DOWN");
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(same_colour(title->color, Color::from_hex("#ef6b78")));
        int subtitles = 0;
        // The empty reason leaves no text to search for, so subtitles are counted by their look:
        // font size 14 with a baseline above y = 180. Another text of that size near the top would
        // upset the count.
        for (const CanvasCall* t : canvas.find(CanvasOp::TEXT))
            subtitles += t->font_size == 14 && t->global_text_origin().y < 180.0f;
        EXPECT_EQ(subtitles, c.subtitle.empty() ? 0 : 1) << c.subtitle;
        if (!c.subtitle.empty()) {
            EXPECT_TRUE(canvas.has_text(c.subtitle));
        }
        // An absent record reads as the worst run with no tags.
        EXPECT_TRUE(canvas.has_text("RATING -F    //    SCORE 0    //    +0 REPORT PTS"));
        // None of the three records holds a card or any status, so the card falls back to
        // "Officer" and the status line ends after its prefix instead of disappearing.
        EXPECT_TRUE(canvas.has_text("CALLING CARD // Officer"));
        EXPECT_TRUE(canvas.has_text("SHIFT STATUS: "));
    }
}

}  // namespace
}  // namespace render_test
