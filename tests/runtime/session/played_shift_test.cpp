// Shifts played from a fresh user folder: clocked in from the menu, played with held keys and
// tapped cards until the shift ends, the summary read and filed, and the save read back from disk.
#include "runtime/session/played_shift_probe.hpp"

namespace played_shift {
namespace {

TEST(PlayedShift, StandardFromMenuToSummary) {
    // A 30 fps device: every rule of the shift steps by the frame time, and the long shift takes
    // half the frames.
    HarnessOptions options = played_options();
    options.frame_delta = 1.0 / 30.0;
    Harness h(options);
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    const int64_t credits_before = rt.save_data.get("credits", 0).as_int();

    EXPECT_EQ(layout_faults(h), std::vector<std::string>{}) << "the menu";
    clock_in_to_mode(h, "standard", "standard");
    ASSERT_EQ(rt.selected_game_mode, "standard");
    first_map_and_difficulty_to_start(h, "standard");
    const std::string map = rt.selected_map;

    // Weapons fire on their own timers; the scripted officer only moves and takes cards. The
    // run clock stops at 300 s, so a shift that has not ended well past it never will.
    ScriptedOfficer officer(h);
    const int limit = int(420.0 / h.frame_delta());
    bool pictured = false, notice_checked = false, boss_checked = false;
    while (officer.frames < limit && officer.act()) {
        if (!pictured && rt.elapsed > 60.0 && !rt.upgrade_open && !rt.enemies.empty())
            pictured = !h.save_frame_png("standard_mid_shift").empty();
        // A card just taken: the level-up notice and the chosen buff's notice over a running wave.
        if (!notice_checked && rt.patrol_wave_phase == "wave" && !rt.upgrade_open && rt.buff_notice_timer > 0.0 &&
            has_centred_floater(rt)) {
            notice_checked = true;
            EXPECT_EQ(layout_faults(h), std::vector<std::string>{}) << "a notice up mid-shift";
        }
        if (!boss_checked && rt.patrol_wave_phase == "boss" && !rt.upgrade_open && boss_in_room(rt)) {
            boss_checked = true;
            EXPECT_EQ(layout_faults(h), std::vector<std::string>{}) << "a boss fight";
            h.save_frame_png("standard_boss_fight");
        }
    }
    EXPECT_TRUE(notice_checked);
    EXPECT_TRUE(boss_checked);
    ASSERT_EQ(rt.screen, "summary") << "after " << officer.frames << " frames, elapsed " << rt.elapsed << ", hp "
                                    << rt.player_hp << ", kills " << rt.kills << ", wave " << rt.patrol_wave_index
                                    << " " << rt.patrol_wave_phase << ", checkpoint returns "
                                    << officer.checkpoint_returns << ", in " << rt.current_room << " with "
                                    << plume::json_write(rt.enemies).substr(0, 600);
    h.step();
    h.save_frame_png("standard_summary");

    const Dictionary summary = rt.last_summary;
    EXPECT_TRUE(summary.get("victory", false).booleanize());
    EXPECT_GE(rt.elapsed, rt.shift_length);
    EXPECT_GT(summary.get("kills", 0).as_int(), 0);
    EXPECT_GT(officer.cards_taken, 0);
    const int64_t earned = summary.get("earned", 0).as_int();
    EXPECT_GT(earned, 0);

    tap_control(h, "FILE REPORT & RETURN");
    EXPECT_EQ(rt.screen, "menu");
    h.step(2);
    rt.wait_for_save_writer();

    const Dictionary saved = saved_record(h);
    ASSERT_FALSE(saved.empty());
    // The pay is in, with whatever the shift's pickups and rewards added on the way.
    EXPECT_GE(saved.get("credits", 0).as_int(), credits_before + earned);
    EXPECT_EQ(saved.get("credits", 0).as_int(), rt.save_data.get("credits", 0).as_int());
    const Dictionary stats = saved.get("stats", Dictionary()).as_dictionary();
    EXPECT_EQ(stats.get("runs", 0).as_int(), 1);
    EXPECT_EQ(stats.get("wins", 0).as_int(), 1);
    EXPECT_EQ(stats.get("total_kills", 0).as_int(), summary.get("kills", 0).as_int());
    EXPECT_EQ(error_lines(h), std::vector<std::string>());
    std::cout << "played " << officer.frames << " frames on " << map << ", " << officer.cards_taken << " cards, "
              << officer.checkpoint_returns << " checkpoint returns, " << summary.get("kills", 0).as_int()
              << " kills\n";
}

// The plain runtime, whose online frame step and overlays are still to come: each missing
// operation says so once, however many frames call it.
// Every operation a shift reaches is built by now; one that is not would say so once, however
// often a frame calls it.
TEST(PlayedShift, AMissingOperationIsLoggedAtMostOnce) {
    HarnessOptions options = played_options();
    options.canvas = marrowby::testing::HarnessCanvas::Recording;
    options.make_runtime = {};
    Harness h(options);
    ASSERT_TRUE(h.boot());
    clock_in_to_mode(h, "standard");
    first_map_and_difficulty_to_start(h);
    ASSERT_EQ(h.runtime().screen, "game");
    EXPECT_EQ(h.step(1000), 1000);
    const std::vector<std::string>& lines = h.stderr_lines();
    for (const std::string& line : lines) {
        if (line.rfind("Marrowby runtime override missing: ", 0) == 0) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        }
    }
}

TEST(PlayedShift, AbandonedFromThePauseOverlayFilesAFailure) {
    Harness h(played_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    const int64_t credits_before = rt.save_data.get("credits", 0).as_int();
    clock_in_to_mode(h, "standard");
    first_map_and_difficulty_to_start(h);

    ScriptedOfficer officer(h);
    while (officer.frames < int(20.0 / h.frame_delta()) && officer.act()) {
    }
    ASSERT_EQ(rt.screen, "game");
    h.tap_key(Key::Escape);
    h.step();
    ASSERT_TRUE(rt.game_paused);
    h.save_frame_png("abandon_pause_overlay");
    tap_control(h, "ABANDON SHIFT");
    ASSERT_EQ(rt.screen, "summary");
    h.save_frame_png("abandon_summary");
    const Dictionary summary = rt.last_summary;
    EXPECT_FALSE(summary.get("victory", true).booleanize());
    const int64_t earned = summary.get("earned", 0).as_int();

    tap_control(h, "FILE REPORT & RETURN");
    EXPECT_EQ(rt.screen, "menu");
    h.step(2);
    rt.wait_for_save_writer();
    const Dictionary saved = saved_record(h);
    // The pay is in, with whatever the shift's pickups and rewards added on the way.
    EXPECT_GE(saved.get("credits", 0).as_int(), credits_before + earned);
    EXPECT_EQ(saved.get("credits", 0).as_int(), rt.save_data.get("credits", 0).as_int());
    const Dictionary stats = saved.get("stats", Dictionary()).as_dictionary();
    EXPECT_EQ(stats.get("runs", 0).as_int(), 1);
    EXPECT_EQ(stats.get("wins", 0).as_int(), 0);
    EXPECT_EQ(stats.get("total_kills", 0).as_int(), summary.get("kills", 0).as_int());
    EXPECT_EQ(error_lines(h), std::vector<std::string>());
}

}  // namespace
}  // namespace played_shift
