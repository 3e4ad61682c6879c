// The night's work on the site: the lockbox, windows and fixtures behind the action button, the
// building tasks and their release, standing progress, intruders and theft, and the score.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/accordium/site_probe.hpp"

namespace {

using accordium_test::SiteFixture;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Plays the night's work by setting positions, clock and state, then calling the action, the
// overlay handlers or an update, and checks what they leave behind. SetUp builds the level with
// its first tasks and stands the officer at the front, beside the parking space. Progress runs
// through rt.state() for flags and counters, rt.service_tasks for open tasks and rt.elapsed for
// the shift clock, which the tests set by hand. Entering the building is the turning point: it
// seeds the building tasks, fills the queue of scheduled ones and starts the door deadline.
class shift_work : public SiteFixture {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        rt.init_accordium_level();
        rt.init_accordium_service_tasks();
        stand("accordium_front", Vector2(732, 566));
    }
    // rfind with start 0 can match only at the beginning of the id, so a prefix also counts ids
    // that carry a suffix. A task without an id counts as an empty string.
    int count_task(const std::string& prefix) {
        int n = 0;
        for (const Variant& t : rt.service_tasks)
            n += t.as_dictionary().get("id", "").as_string().rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(shift_work, TheLockboxOpensOnItsCodeOrTheThirdKick) {
    rt.add_service_task(rt.make_service_task("accordium_lockbox", "accordium_front", Vector2(320, 383), "", "", "", 35,
                                             "required", 0.0),
                        false);
    // 78 to the side of the box is still close enough for the label.
    rt.player_pos = Vector2(320 + 78, 383);
    ASSERT_EQ(rt.accordium_action_label(), "OPEN LOCKBOX");
    rt.accordium_do_action();
    ASSERT_EQ(rt.accordium_overlay, "lockbox");
    EXPECT_EQ(rt.accordium_action_label(), "") << "no label under an overlay";
    // A wheel turned up from its digit: the code no longer matches; any tries and kicks count on.
    const int64_t first = rt.state().get("lockbox_code").as_array()[0].as_int();
    EXPECT_TRUE(rt.accordium_handle_overlay_pointer(rt.accordium_lockbox_plus_rect(0).get_center()));
    EXPECT_EQ(rt.state().get("lockbox_digits").as_array()[0].as_int(), (first + 1) % 10);
    rt.accordium_handle_overlay_primary();
    EXPECT_EQ(rt.accordium_overlay_status, "WRONG COMBINATION // THE BOX REMAINS EXTREMELY LOCKED.");
    EXPECT_TRUE(rt.accordium_handle_overlay_pointer(Vector2(5, 5))) << "a release anywhere is used up";
    rt.accordium_handle_overlay_secondary();
    // The box is closed and opened again between the first and second kick; the status 2/3 below
    // shows that the count survives this.
    rt.accordium_close_overlay();
    EXPECT_EQ(rt.accordium_overlay, "");
    rt.accordium_do_action();
    rt.accordium_handle_overlay_secondary();
    EXPECT_EQ(rt.accordium_overlay_status, "KICK 2/3 // THE BOX IS MAKING CONCERNING METAL NOISES.");
    // Whether a keycard is inside is read when the box gives way, so it can still be changed
    // before the third kick. The three windows feed the count in the message.
    rt.state()["keycard_present"] = false;
    rt.state()["windows_unlocked"] = Array{"win_front_1", "win_west_2", "win_rear_4"};
    rt.accordium_handle_overlay_secondary();
    EXPECT_TRUE(rt.state().get("lockbox_resolved").as_bool());
    EXPECT_FALSE(rt.state().get("keycard").as_bool());
    EXPECT_EQ(rt.accordium_overlay_status, "LOCKBOX IS EMPTY // OF COURSE IT IS. FIND AN UNLOCKED WINDOW.");
    EXPECT_NE(rt.floater("NO KEYCARD IN LOCKBOX // 3 WINDOWS WERE LEFT UNLOCKED"), nullptr) << "the real count";
    EXPECT_EQ(rt.completed, std::vector<std::string>{"accordium_lockbox"});
    // The kick button now closes the overlay. A fourth kick would have left it open with a new
    // status.
    rt.accordium_handle_overlay_secondary();
    EXPECT_EQ(rt.accordium_overlay, "") << "a resolved box's buttons only close it";
    EXPECT_NE(rt.accordium_action_label(), "OPEN LOCKBOX");
}

TEST_F(shift_work, WindowLabelsWaitForTheOfficerOnFoot) {
    // With a single entry in the list, the front window at x 150 is open and the one at x 420 is
    // locked, whatever the level had chosen.
    rt.state()["windows_unlocked"] = Array{"win_front_1"};
    // Beside the unlocked front window, still in the car: nothing to crawl through.
    rt.state()["driving"] = true;
    rt.player_pos = Vector2(150, 300);
    EXPECT_EQ(rt.accordium_action_label(), "");
    rt.state()["driving"] = false;
    EXPECT_EQ(rt.accordium_action_label(), "CRAWL THROUGH UNLOCKED WINDOW");
    rt.player_pos = Vector2(420, 300);
    EXPECT_EQ(rt.accordium_action_label(), "WINDOW LOCKED");
    // A locked window refuses from outside: the action plays a sound and the officer stays in the
    // same room.
    rt.accordium_do_action();
    EXPECT_EQ(rt.current_room, "accordium_front");
    EXPECT_EQ(rt.sound_count("hit@-18"), 1);

    // Crawl in without the keycard: improvised access, counted once per shift, tasks seeded.
    rt.player_pos = Vector2(150, 300);
    rt.accordium_do_action();
    EXPECT_EQ(rt.current_room, "accordium_lobby");
    EXPECT_TRUE(rt.state().get("access_improvised").as_bool());
    EXPECT_TRUE(rt.state().get("task_seeded").as_bool());
    EXPECT_EQ(rt.stat("accordium_access_improvisations"), 1);
    // Entry seeds two building tasks, the door rearming and the fire alarm.
    EXPECT_EQ(count_task("accordium_rearm_doors") + count_task("accordium_fire_alarm"), 2);
    // From inside: the twin crawls back out, a locked twin is unlocked first.
    rt.player_pos = Vector2(420, 640);
    EXPECT_EQ(rt.accordium_action_label(), "UNLOCK WINDOW");
    rt.accordium_do_action();
    EXPECT_TRUE(rt.accordium_window_unlocked("win_front_2"));
    EXPECT_EQ(rt.accordium_action_label(), "CRAWL OUT WINDOW");
    rt.accordium_do_action();
    EXPECT_EQ(rt.current_room, "accordium_front");
    rt.player_pos = Vector2(150, 300);
    rt.accordium_do_action();
    // This second crawl goes in through win_front_1 again, and the shift's improvised access is
    // not counted twice.
    EXPECT_EQ(rt.stat("accordium_access_improvisations"), 1);
}

TEST_F(shift_work, FixturesAreTakenInListOrderAndTheWindowWinsOverThem) {
    stand("accordium_bathroom", Vector2(560 + 65, 215 + 10));  // within 68 of toilets 0 and 1
    // Only toilet 0 is set to flush, so the flush message proves that it was the one taken
    // although toilet 1 is in range too.
    rt.state()["toilet_working"] = int64_t(0);
    rt.state()["toilet_flush_works"] = true;
    rt.state()["pee"] = 90.0;
    ASSERT_EQ(rt.accordium_action_label(), "USE TOILET");
    rt.accordium_do_action();
    EXPECT_NE(rt.floater("TOILET FLUSHED // MIRACLE"), nullptr) << "toilet 0 comes first in the list";
    EXPECT_EQ(rt.state().get("pee").as_float(), 0.0);
    stand("accordium_bathroom", Vector2(400, 455));
    EXPECT_EQ(rt.accordium_action_label(), "USE SINK");
    rt.accordium_do_action();
    EXPECT_TRUE(rt.called("puddle sink"));
    stand("accordium_bathroom", Vector2(640, 430));
    // Away from the fixtures the label depends on need alone, and 82 is enough for it. Using it
    // counts as an accident both for the shift and in the saved statistics.
    rt.state()["pee"] = 82.0;
    EXPECT_EQ(rt.accordium_action_label(), "PEE HERE");
    rt.accordium_do_action();
    EXPECT_EQ(rt.state().get("pee_accidents").as_int(), 1);
    EXPECT_EQ(rt.stat("accordium_pee_accidents"), 1);
}

TEST_F(shift_work, QueuedTasksComeOutEarliestFirstAtMostTwoAFrameAndFourOpen) {
    // Entering at time 0 makes the deadline read as the plain 78 s allowed for rearming the doors.
    rt.elapsed = 0.0;
    rt.accordium_on_enter_building();
    EXPECT_EQ(rt.state().get("door_rearm_deadline").as_float(), 78.0);
    const int64_t life = int64_t(rt.state().get("life_task_ids").as_array().size());
    EXPECT_TRUE(life >= 4 && life <= 7);
    // The number of life tasks varies with the roll, so the queue is checked against it: five
    // other tasks plus 4 to 7 life tasks, 9 to 12 in all.
    EXPECT_EQ(int64_t(rt.state().get("scheduled_shift_tasks").as_array().size()), 5 + life);
    // Past every due time: two come out in the frame, then the open ordinary tasks reach four.
    rt.elapsed = 700.0;
    rt.accordium_release_scheduled_tasks();
    // The limit of four counts the two building tasks and the two released; the arrival task is in
    // the list but outside the limit. The second call therefore finds no room.
    EXPECT_EQ(rt.service_tasks.size(), 1u + 2 + 2) << "arrival, building tasks, two released";
    rt.accordium_release_scheduled_tasks();
    EXPECT_EQ(rt.service_tasks.size(), 5u) << "four ordinary tasks open";
    EXPECT_EQ(count_task("accordium_photo_0"), 1) << "the earliest due first";
    // Equal due times: the one queued first.
    rt.state()["scheduled_shift_tasks"] = Array();
    rt.service_tasks = Array();
    rt.accordium_schedule_shift_task(rt.make_service_task("first", "accordium_lobby", {}, "", "", "", 1), 50.0);
    rt.accordium_schedule_shift_task(rt.make_service_task("second", "accordium_lobby", {}, "", "", "", 1), 50.0);
    rt.accordium_release_scheduled_tasks();
    ASSERT_EQ(rt.service_tasks.size(), 2u);
    EXPECT_EQ(rt.service_tasks[0].as_dictionary().get("id").as_string(), "first");
    // The shift's end stops the release for good.
    rt.accordium_schedule_shift_task(rt.make_service_task("late", "accordium_lobby", {}, "", "", "", 1), 10.0);
    rt.elapsed = 720.0;
    rt.accordium_release_scheduled_tasks();
    EXPECT_EQ(count_task("late"), 0);
}

TEST_F(shift_work, StandingWorksOnlyTheNearestTaskOfTheRoom) {
    // Three tasks lie below this spot at distances 0, 64 and 100. The nearest is a button task,
    // which standing has to pass over in favour of the next.
    stand("accordium_lobby", Vector2(400, 400));
    rt.service_tasks = Array();
    rt.add_service_task(
        rt.make_service_task("accordium_lockbox", "accordium_lobby", Vector2(400, 400), "", "", "", 1, "required", 0.0),
        false);
    rt.add_service_task(
        rt.make_service_task("far", "accordium_lobby", Vector2(400, 464), "", "WORKING ON IT...", "", 1, "x", 2.0),
        false);
    rt.add_service_task(rt.make_service_task("farther", "accordium_lobby", Vector2(400, 500), "", "", "", 1, "x", 0.1),
                        false);
    rt.update_accordium_service_tasks(1.0);
    // One second of the two needed gives 50%.
    EXPECT_EQ(rt.service_task_status_text, "WORKING ON IT... 50%") << "at exactly 64 the task progresses";
    EXPECT_EQ(rt.active_service_task_index, 1);
    EXPECT_EQ(rt.service_tasks[0].as_dictionary().get("progress").as_float(), 0.0) << "button tasks never progress";
    rt.player_pos = Vector2(400, 300);
    // Progress is kept in seconds and drains instead of resetting: 1.0 - 2.5 / 5 = 0.5.
    rt.update_accordium_service_tasks(2.5);
    EXPECT_NEAR(rt.service_tasks[1].as_dictionary().get("progress").as_float(), 0.5, 1e-9)
        << "a fifth of the time away";
    // Here "farther" is at distance 0 and "far" at 36, both in range, and the nearer one gets the
    // time.
    rt.player_pos = Vector2(400, 500);
    // The task asks for 0.1 s but the minimum of 0.25 s applies: 0.2 s is too short, and 0.1 s
    // more makes 0.3 s and finishes it.
    rt.update_accordium_service_tasks(0.2);
    EXPECT_TRUE(rt.completed.empty()) << "a short task still needs 0.25 s";
    rt.update_accordium_service_tasks(0.1);
    EXPECT_EQ(rt.completed, std::vector<std::string>{"farther"});
}

TEST_F(shift_work, DoorsLeftDisarmedLetIntrudersStealUpToTheirCap) {
    rt.elapsed = 0.0;
    rt.accordium_on_enter_building();
    stand("accordium_lobby", Vector2(640, 470));
    // The deadline is 78, so at 60 the warning has 18 s to announce.
    rt.elapsed = 60.0;
    rt.update_accordium_level(0.1);
    EXPECT_NE(rt.floater("DOOR SYSTEM // REARM WITHIN 18 SEC OR PEOPLE MAY ENTER"), nullptr);
    rt.elapsed = 78.0;
    rt.update_accordium_level(0.1);
    ASSERT_TRUE(rt.state().get("homeless_spawned").as_bool());
    // The first theft happens in the same frame as the break-in, between 12 and 28.
    const int64_t first = rt.state().get("theft_loss").as_int();
    EXPECT_TRUE(first >= 12 && first <= 28);
    // Ten minutes of further theft are far more than the cap needs, so the loss stops at exactly
    // 140 and the deductions stop with it.
    for (int i = 0; i < 600; ++i) rt.update_accordium_level(1.0);
    EXPECT_EQ(rt.state().get("theft_loss").as_int(), 140);
    EXPECT_EQ(rt.state().get("run_deductions").as_int(), 140);
    // Rearming late still helps: the next frame ends the theft and removes the intruders.
    rt.state()["doors_rearmed"] = true;
    rt.update_accordium_level(0.1);
    EXPECT_FALSE(rt.state().get("theft_active").as_bool());
    EXPECT_TRUE(rt.state().get("intruders").as_array().empty());
}

TEST_F(shift_work, TheScoreAddsItsTermsAndIsFixedOnce) {
    // A reference to the live state, so each change below is seen by the next score calculation.
    Dictionary& s = rt.state();
    s["tasks_completed"] = int64_t(10);
    s["life_tasks_completed"] = int64_t(3);
    s["photos_completed"] = int64_t(5);
    s["doors_rearmed"] = true;
    s["fire_alarm_silenced"] = true;
    s["homeless_spawned"] = true;
    s["theft_loss"] = int64_t(140);
    // 500 + 1500 + 150 + 250 + 200 + 150 - 350 - 560 + 250
    EXPECT_EQ(rt.accordium_calculate_shift_score(true).get("score").as_int(), 2090);
    EXPECT_EQ(rt.accordium_calculate_shift_score(true).get("bonus").as_int(), 87);
    // An unfinished shift gets no letter and no bonus, whatever its score.
    EXPECT_EQ(rt.accordium_calculate_shift_score(false).get("rating").as_string(), "INCOMPLETE");
    EXPECT_EQ(rt.accordium_calculate_shift_score(false).get("bonus").as_int(), 0);
    s["early_departure"] = true;
    // Leaving early costs twice: a penalty of 300 and the loss of the 250 for staying to the end.
    EXPECT_EQ(rt.accordium_calculate_shift_score(true).get("score").as_int(), 2090 - 300 - 250);
    // Enough accidents to push the sum below zero; the score stops at 0.
    s["pee_accidents"] = int64_t(40);
    EXPECT_EQ(rt.accordium_calculate_shift_score(true).get("score").as_int(), 0);
    EXPECT_EQ(rt.accordium_calculate_shift_score(true).get("rating").as_string(), "D");
    struct Rating {
        int64_t score;
        const char* rating;
    };
    // The limits belong to the better rating: 4000 is S and 3999 is A.
    for (const Rating r : {Rating{4000, "S"}, Rating{3999, "A"}, Rating{3200, "A"}, Rating{2400, "B"},
                           Rating{1700, "C"}, Rating{1699, "D"}})
        EXPECT_EQ(rt.accordium_shift_rating(r.score, true), r.rating) << r.score;

    // Undoing the two penalties brings the score back to 2090, which the best score below expects.
    s["pee_accidents"] = int64_t(0);
    s["early_departure"] = false;
    const Dictionary fixed = rt.accordium_finalize_shift_score(true);
    EXPECT_EQ(rt.stat("accordium_shifts_completed"), 1);
    EXPECT_EQ(rt.stat("accordium_best_score"), 2090);
    // The second call passes false, which would rate the shift INCOMPLETE if it were calculated
    // afresh.
    EXPECT_EQ(rt.accordium_finalize_shift_score(false), fixed) << "a second call returns the first result";
    EXPECT_EQ(rt.stat("accordium_shifts_completed"), 1);
}

}  // namespace
