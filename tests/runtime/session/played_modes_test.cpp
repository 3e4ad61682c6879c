// Each other single-player mode the menus offer, started from the menu by taps and played for its
// first minute by the scripted officer, with no error line in the log.
#include "runtime/session/played_shift_probe.hpp"

namespace played_shift {
namespace {

constexpr double FIRST_MINUTE = 60.0;

// Plays until `seconds` of the shift have gone or the shift has ended.
int play_for(Harness& h, double seconds) {
    ScriptedOfficer officer(h);
    const int limit = int(seconds / h.frame_delta());
    while (officer.frames < limit && officer.act()) {
    }
    return officer.frames;
}

struct ModeCase {
    const char* mode;
    const char* next_screen;  // where the mode card leads
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.mode; }

class PlayedModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PlayedModes, FirstMinuteFromTheMenu) {
    const ModeCase c = GetParam();
    Harness h(played_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    clock_in_to_mode(h, c.mode);
    ASSERT_EQ(rt.screen, c.next_screen);
    if (rt.screen == "story_level_select") {
        tap(h, centre(rt.story_level_rects()[0]));
        ASSERT_EQ(rt.screen, "difficulty_select");
        tap(h, centre(rt.difficulty_rects()[0]));
        ASSERT_EQ(rt.screen, "officer_select");
        tap(h, centre(Variant(rt.start_shift_rect())));
        ASSERT_EQ(rt.screen, "story_cutscene");
        // The intro's pages, each turned by its button; the last one starts the level.
        for (int page = 0; page < 12 && rt.screen == "story_cutscene"; ++page) tap_control(h, "NEXT PAGE");
        ASSERT_EQ(rt.screen, "game");
    } else {
        first_map_and_difficulty_to_start(h);
    }
    if (HasFatalFailure()) return;
    const std::string first_screen = rt.screen;
    const int frames = play_for(h, FIRST_MINUTE);
    h.save_frame_png(std::string(c.mode) + "_first_minute");
    EXPECT_EQ(error_lines(h), std::vector<std::string>())
        << c.mode << " from " << first_screen << ", " << frames << " frames, now on " << rt.screen;
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayedModes,
                         ::testing::Values(ModeCase{"story", "story_level_select"}, ModeCase{"unarmed", "map_select"},
                                           ModeCase{"unsecured", "map_select"}, ModeCase{"endless", "map_select"},
                                           ModeCase{"postal", "map_select"}, ModeCase{"expedition", "map_select"}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(PlayedModes, BackroomsThroughTheMenuRoomsHiddenDoor) {
    Harness h(played_options());
    ASSERT_TRUE(h.write_user_file("marrowby_save.json", R"({"backrooms_unlocked": true})"));
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    clock_in_to_mode(h, "backrooms");
    ASSERT_EQ(rt.screen, "menu");
    EXPECT_TRUE(rt.menu_ui_minimized);
    EXPECT_EQ(rt.selected_game_mode, "backrooms");
    h.save_frame_png("backrooms_menu_room");

    // The officer walks the menu room to the unmarked door and waits on it.
    int frames = 0, stuck = 0;
    const int limit = int(40.0 / h.frame_delta());
    while (rt.screen == "menu" && frames < limit) {
        const Vector2 before = rt.menu_player_pos;
        Vector2 dir = rt.menu_hidden_door_pos - rt.menu_player_pos;
        if (dir.length() < 20.0f) dir = Vector2();
        else if (stuck > 0) dir = stuck % 2 ? Vector2(-dir.y, dir.x) : Vector2(dir.y, -dir.x);
        frames += h.hold_keys(keys_toward(dir), 6);
        stuck = dir.length() > 0.01f && rt.menu_player_pos.distance_to(before) < 1.0f ? stuck + 1 : 0;
    }
    ASSERT_EQ(rt.screen, "game") << "after " << frames << " frames the officer stands at " << rt.menu_player_pos.x
                                 << "," << rt.menu_player_pos.y << ", the door at " << rt.menu_hidden_door_pos.x << ","
                                 << rt.menu_hidden_door_pos.y;
    play_for(h, FIRST_MINUTE);
    h.save_frame_png("backrooms_first_minute");
    EXPECT_EQ(error_lines(h), std::vector<std::string>());
}

}  // namespace
}  // namespace played_shift
