// A won story level's own finish: pay, statistics, the completed-level record, the reduced
// summary and the outro; and the level select's cards.
#include <gtest/gtest.h>

#include "story_probe.hpp"

namespace story_test {
namespace {

// Counts exact matches instead of stopping at the first, so the default of one also fails on a
// duplicate record, and zero asserts that the level is absent. A save without the key reads as an
// empty list.
bool lists(const Dictionary& save, const std::string& level_id, int times = 1) {
    int n = 0;
    for (const Variant& v : save.get("story_completed_levels", Array()).as_array()) n += v.as_string() == level_id;
    return n == times;
}

TEST(StoryCompletion, TheFirstShiftPaysItsOwnRewardOnceARunAndRecordsTheLevelOnce) {
    StoryBench b;
    StoryProbe& rt = b.probe();
    rt.save_data.set("credits", 100);
    rt.run_credit_mult = 1.1;
    rt.kills = 0;
    rt.elapsed = 5000.0;  // far past any shift length: the story run is never capped
    rt.story_objective_index = 8;
    rt.finish_story_level_1();
    // With no kills the pay is 220 x 1.1 = 242, added to the 100 credits already there.
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 342);
    EXPECT_TRUE(rt.story_level_finished);
    EXPECT_TRUE(lists(rt.save_data, "story_level_1"));
    const Dictionary stats = rt.save_data.get("stats").as_dictionary();
    EXPECT_EQ(stats.get("wins").as_int(), 1);
    // The best time is the whole elapsed time of the run, with no cap applied: 5000 goes in and
    // 5000 is recorded.
    EXPECT_DOUBLE_EQ(stats.get("best_time").as_float(), 5000.0);
    EXPECT_EQ(rt.screen, "story_outro");
    EXPECT_EQ(rt.story_outro_index, 0);
    EXPECT_EQ(rt.sound_count("victory@-4"), 1);

    const Dictionary summary = rt.last_summary;
    EXPECT_TRUE(summary.get("victory").booleanize());
    EXPECT_EQ(summary.get("earned").as_int(), 242);
    EXPECT_EQ(summary.get("statuses").as_array(), (Array{"FIRST SHIFT", "STORY LEVEL 1 COMPLETE"}));
    EXPECT_FALSE(summary.has("deductions"));  // only the ordinary run end writes the rest
    EXPECT_FALSE(summary.has("failure_reason"));

    rt.finish_story_level_1();  // the same run: nothing more
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 342);
    EXPECT_EQ(rt.sound_count("victory@-4"), 1);

    // The first finish set this flag, and the repeated call above paid nothing while it stood.
    // Clearing it by hand stands in for starting a new run.
    rt.story_level_finished = false;  // a later run of the same level
    rt.screen = "game";
    rt.kills = 5;
    rt.finish_story_level_1();
    EXPECT_EQ(rt.save_data.get("credits").as_int(), 342 + 286);  // (220 + 8 x 5) x 1.1
    EXPECT_EQ(rt.save_data.get("stats").as_dictionary().get("wins").as_int(), 2);
    // The second win counts in the statistics, but the level must not be listed twice.
    EXPECT_TRUE(lists(rt.save_data, "story_level_1", 1));
}

TEST(StoryCompletion, TheLastObjectiveOfLevelTwoRunsLevelTwosFinish) {
    StoryBench b(2);
    StoryProbe& rt = b.probe();
    rt.run_credit_mult = 1.0;
    rt.kills = 10;
    // Index 11 is the last of level 2's twelve objectives, since indices count from zero. The
    // finish is reached here by working that objective, not by calling it directly as the level 1
    // test does.
    b.at(11, "parking_lot", Vector2(190, 560));
    b.run(2.5);
    EXPECT_EQ(rt.screen, "story_outro");
    EXPECT_TRUE(lists(rt.save_data, "story_level_2"));
    // Finishing level 2 records only itself; it must not mark the first shift as done on the way.
    EXPECT_TRUE(lists(rt.save_data, "story_level_1", 0));
    EXPECT_EQ(rt.last_summary.get("earned").as_int(), 480);
    EXPECT_EQ(rt.last_summary.get("statuses").as_array(),
              (Array{"CORVANE NIGHTS AT VAVEZIRA", "STORY LEVEL 2 COMPLETE", "POWER BILL PENDING"}));
    EXPECT_TRUE(rt.enemies.empty());
    // Finished: the machine stops, the drain too.
    const double power = rt.story_power;
    // The facility drain of 0.035 a second would take 0.175 off in these five seconds, so an
    // unchanged figure shows that it no longer runs.
    b.run(5.0);
    EXPECT_DOUBLE_EQ(rt.story_power, power);
}

TEST(StoryCompletion, TheLevelSelectShowsEachCardsStateAndHoldsLevelTwoUntilTheFirstShift) {
    // The state printed on the second card and whether a click opens it are separate expectations,
    // because the two can disagree.
    struct Case {
        const char* name;
        Array completed;
        const char* second_state;
        bool second_opens;
    };
    // The last case is the odd one: a save listing only level 2 shows that card as COMPLETED, yet
    // the click is still refused. Opening depends on the first shift being recorded, not on the
    // card's own state.
    const Case cases[] = {
        {"new save", Array(), "LOCKED", false},
        {"first shift done", Array{"story_level_1"}, "AVAILABLE", true},
        {"only level 2 recorded", Array{"story_level_2"}, "COMPLETED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoryBench b;
        StoryProbe& rt = b.probe();
        rt.save_data.set("story_completed_levels", c.completed);
        rt.screen = "story_level_select";
        const plume::RecordingCanvas drawn = b.drawn([](StoryProbe& p) { p.draw_story_level_select(); });
        EXPECT_TRUE(drawn.has_text("STORY MODE // SELECT LEVEL"));
        EXPECT_TRUE(drawn.has_text("LEVEL 1 // FIRST SHIFT"));
        EXPECT_TRUE(drawn.has_text(c.second_state));
        EXPECT_TRUE(drawn.has_text("CORVANE NIGHTS"));

        // The click point comes from the runtime's own card rectangles, so moving the layout does
        // not break the test. Index 1 is the second card.
        const Vector2 second = rt.story_level_rects()[1].as_rect2().get_center();
        b.harness.click(second);
        b.harness.step();
        if (c.second_opens) {
            EXPECT_EQ(rt.screen, "difficulty_select");
            EXPECT_EQ(rt.story_level_id, "story_level_2");
            EXPECT_EQ(rt.selected_map, "vavezira_corvane");
            EXPECT_EQ(rt.selected_shift_start_hour, 23);
        } else {
            EXPECT_EQ(rt.screen, "story_level_select");
            // A refused click leaves the screen as it was and answers with a notice and a sound,
            // so the player can tell that the click was received.
            const auto* notice = rt.floater("LEVEL 2 LOCKED // COMPLETE FIRST SHIFT");
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->color.to_html(false), "efb56a");
            EXPECT_EQ(rt.sound_count("hit@-16"), 1);
        }
    }
}

}  // namespace
}  // namespace story_test
