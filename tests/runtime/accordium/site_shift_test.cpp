// Whole shifts at the renovation site in a booted program, played through held keys and the action
// key: the drive and the park, the lockbox keycard, the night's tasks to 7 AM and the return to
// the car; a shift entered through an unlocked window; a shift that ends at the turn island.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "plume/json.hpp"
#include "plume/log.hpp"
#include "runtime/accordium/site_player.hpp"
#include "runtime/accordium/site_probe.hpp"
#include "support/harness.hpp"

namespace {

using accordium_test::BootedSiteProbe;
using accordium_test::Player;
using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Key;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

// Plays three whole shifts through a Harness that boots the program with a BootedSiteProbe as its
// runtime. start_shift picks the map and plants the keycard draw; then a Player drives, walks and
// presses the action key while the test reads the live record through state(). Each test has its
// own harness seed, and a frame is 0.05 s long. Once the summary is up, save_on_disk reads back
// what the shift wrote, so the order is boot, start, play, then disk.
HarnessOptions site_options(uint64_t seed) {
    HarnessOptions options;
    options.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    options.seed = seed;
    options.frame_delta = 1.0 / 20.0;
    options.make_runtime = [] { return std::make_shared<BootedSiteProbe>(); };
    return options;
}

// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves this helper and
// marks the test failed, but the caller's next statement still runs.
void start_shift(BootedSiteProbe& rt, bool keycard) {
    rt.selected_game_mode = "unarmed";
    rt.selected_map = "the_accordium";
    rt.selected_difficulty = "nightmare_raid";  // the shortest night: 240 s
    rt.start_game();
    ASSERT_EQ(rt.screen, "game");
    ASSERT_EQ(rt.current_room, "accordium_gas_station");
    // Set after start_game because shift set-up builds the record anew and would overwrite an
    // earlier value.
    rt.state()["keycard_present"] = keycard;  // the one draw each shift below depends on
}

Dictionary save_on_disk(Harness& h) {
    // Reading before the save writer is done could find an older file or none.
    h.runtime().wait_for_save_writer();
    const std::optional<std::string> text = h.read_user_file("marrowby_save.json");
    const Variant parsed = text ? plume::json_parse_value(*text) : Variant();
    // A missing or unreadable save comes back as an empty Dictionary, so callers pick defaults
    // that fail their check, such as -1 for credits.
    return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
}

TEST(SiteShift, DrivenParkedEnteredByKeycardWorkedToSevenAndClockedOutAtTheCar) {
    plume::LogCapture quiet;
    Harness h(site_options(11));
    ASSERT_TRUE(h.boot());
    Player p(h);
    BootedSiteProbe& rt = p.rt();
    start_shift(rt, true);
    // Taken before any work is paid, so the later comparison with the file measures this shift
    // alone.
    const int64_t credits_before = rt.save_data.get("credits", 0).as_int();

    p.drive_and_park();
    ASSERT_TRUE(p.state().get("parked").as_bool())
        << rt.current_room << " " << rt.player_pos.x << "," << rt.player_pos.y;
    EXPECT_FALSE(p.state().get("traffic_red").as_bool()) << "the road's door waited for green";
    EXPECT_EQ(rt.current_room, "accordium_front");
    EXPECT_GT(p.state().get("parking_quality").as_int(), 50);

    // The lockbox: its wheels start on the code, so the first try opens it.
    ASSERT_TRUE(p.go("accordium_front", rt.accordium_lockbox_position(), 60));
    // Three presses run the lockbox: the first opens the overlay, the second tries the code, the
    // third closes the overlay again.
    p.act();
    ASSERT_EQ(rt.accordium_overlay, "lockbox");
    p.act();
    EXPECT_TRUE(p.state().get("keycard").as_bool());
    p.act();
    EXPECT_EQ(rt.accordium_overlay, "");

    ASSERT_TRUE(p.go("accordium_lobby", Vector2(640, 470)));
    EXPECT_TRUE(p.state().get("entered_building").as_bool());
    // Tells the two ways in apart: the keycard leaves this false, while the window in the next
    // test sets it.
    EXPECT_FALSE(p.state().get("access_improvised").as_bool());

    p.work_until_shift_end();
    ASSERT_TRUE(p.state().get("shift_over").as_bool());
    EXPECT_TRUE(p.state().get("doors_rearmed").as_bool());
    EXPECT_TRUE(p.state().get("fire_alarm_silenced").as_bool());
    EXPECT_GE(p.state().get("photos_completed").as_int(), 3);
    EXPECT_GE(p.state().get("tasks_completed").as_int(), 8);
    ASSERT_GE(rt.task_index("accordium_return_car"), 0);

    // Aims 90 to the right of wherever the car was left: a car at (640, 566) gives (730, 566).
    ASSERT_TRUE(p.go("accordium_front", p.state().get("parked_car_pos").as_vector2() + Vector2(90, 0), 30));
    EXPECT_EQ(rt.accordium_action_label(), "RETURN TO CAR / END SHIFT");
    p.act();
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_TRUE(rt.last_summary.get("victory").as_bool());
    // failure_reason holds the closing line of a won shift too, so victory has to be checked
    // separately.
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), "RELIEF TIME // 7:00 AM // SHIFT COMPLETE.");
    const int64_t score = rt.last_summary.get("accordium_score").as_int();
    EXPECT_GT(score, 1700);
    EXPECT_NE(rt.last_summary.get("accordium_rating").as_string(), "INCOMPLETE");
    // One credit per 24 points, rounded, with a cap of 240. A score of 1701 gives 70.875 and so
    // 71; from 5748 points (239.5) the bonus stays at 240.
    EXPECT_EQ(rt.last_summary.get("accordium_bonus").as_int(), std::min<int64_t>(240, std::llround(score / 24.0)));

    const Dictionary saved = save_on_disk(h);
    EXPECT_EQ(saved.get("credits", -1).as_int(), rt.save_data.get("credits").as_int());
    // Strictly more than the bonus, so the shift must also have paid something besides it.
    EXPECT_GT(saved.get("credits", -1).as_int(), credits_before + rt.last_summary.get("accordium_bonus").as_int());
    const Dictionary stats = saved.get("stats", Dictionary()).as_dictionary();
    EXPECT_EQ(stats.get("accordium_shifts_completed", 0).as_int(), 1);
    EXPECT_EQ(stats.get("accordium_best_score", 0).as_int(), score);
}

TEST(SiteShift, AnEmptyLockboxLeavesAnUnlockedWindowAsTheWayIn) {
    plume::LogCapture quiet;
    Harness h(site_options(12));
    ASSERT_TRUE(h.boot());
    Player p(h);
    BootedSiteProbe& rt = p.rt();
    start_shift(rt, false);
    p.drive_and_park();
    ASSERT_TRUE(p.state().get("parked").as_bool());

    ASSERT_TRUE(p.go("accordium_front", rt.accordium_lockbox_position(), 60));
    p.act();
    p.act();
    EXPECT_FALSE(p.state().get("keycard").as_bool());
    // Read from the record so that the expected text follows the set-up's own count.
    const size_t unlocked = p.state().get("windows_unlocked").as_array().size();
    EXPECT_NE(rt.floater(plume::format("NO KEYCARD IN LOCKBOX // %d WINDOWS WERE LEFT UNLOCKED", {int64_t(unlocked)})),
              nullptr);
    p.act();

    // The main entrance refuses without the keycard.
    p.go("accordium_front", Vector2(640, 180), 8);
    // The walk's result goes unchecked; the room and the floater are what show the refusal.
    EXPECT_EQ(rt.current_room, "accordium_front");
    EXPECT_NE(rt.floater("ACCESS DENIED // KEYCARD REQUIRED"), nullptr);
    // Stays (0, 0) until an unlocked window turns up, and the check after the loop takes that as
    // none found. With several unlocked, the last in map order is used.
    Vector2 window;
    for (const Variant& wv : rt.door_room("accordium_front").get("windows", Array()).as_array()) {
        const Dictionary w = wv.as_dictionary();
        const Array pos = w.get("pos", Array()).as_array();
        if (rt.accordium_window_unlocked(w.get("id", "").as_string()))
            window = Vector2(float(pos.get(0).as_float()), float(pos.get(1).as_float()));
    }
    ASSERT_NE(window, Vector2()) << "no front window left unlocked on this seed";
    ASSERT_TRUE(p.go("accordium_front", window + Vector2(0, 10), 12));
    EXPECT_EQ(rt.accordium_action_label(), "CRAWL THROUGH UNLOCKED WINDOW");
    p.act();
    EXPECT_EQ(rt.current_room, "accordium_lobby");
    EXPECT_TRUE(p.state().get("access_improvised").as_bool());
    EXPECT_EQ(rt.stat("accordium_access_improvisations"), 1);
    EXPECT_GE(rt.task_index("accordium_rearm_doors"), 0);

    // Out by the front door (open from inside) and home early.
    ASSERT_TRUE(p.go("accordium_front", p.state().get("parked_car_pos").as_vector2() + Vector2(90, 0), 30));
    p.act();
    ASSERT_EQ(rt.screen, "summary");
    // Same car and same key as the 7 AM ending; leaving before relief time is what takes the early
    // branch.
    EXPECT_TRUE(p.state().get("early_departure").as_bool());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), "EARLY CLOCK-OUT // SCORE BASED ON WORK COMPLETED.");
}

TEST(SiteShift, TakingTheTurnIslandFlatOutEndsTheShiftOnce) {
    plume::LogCapture quiet;
    Harness h(site_options(13));
    ASSERT_TRUE(h.boot());
    Player p(h);
    BootedSiteProbe& rt = p.rt();
    start_shift(rt, true);
    // The limit of 1800 passes turns a car that gets stuck into a failed assertion below instead
    // of an endless loop.
    for (int frame = 0; frame < 30 * 60 && rt.current_room != "accordium_turn"; ++frame) {
        const std::string room = rt.current_room;
        p.drive_toward(room == "accordium_gas_station" ? Vector2(1230, 440) : Vector2(40, 440), 245);
    }
    ASSERT_EQ(rt.current_room, "accordium_turn");
    // Flat out along the lane, then straight up into the island.
    for (int frame = 0; frame < 30 * 10 && p.playing(); ++frame)
        p.drive_toward(rt.player_pos.x > 900 ? Vector2(691, 560) : Vector2(691, 300), 245);
    // The loop above stops once play ends, so a car that missed the island would arrive here still
    // in the game and fail.
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_TRUE(p.state().get("route_crashed").as_bool());
    EXPECT_FALSE(rt.last_summary.get("victory").as_bool());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(),
              "TOO FAST..... // THE CENTER ISLAND HAS FILED A PROPERTY-DAMAGE REPORT.");
    EXPECT_EQ(rt.last_summary.get("accordium_rating").as_string(), "INCOMPLETE");
    // Keeps the program running after the summary, to show that the crash does not end the run or
    // count a second time.
    h.step(30);
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_EQ(save_on_disk(h).get("stats", Dictionary()).as_dictionary().get("accordium_turn_crashes", 0).as_int(), 1);
}

}  // namespace
