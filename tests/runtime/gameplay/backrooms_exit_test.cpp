/*
 * Drives the leave-or-continue choice shown at a backrooms exit, from opening it, through keys,
 * mouse and touch, to the drawn overlay. Opening sets a flag that the input handler and the
 * overlay both depend on; resolving clears it and either ends the run as a win or goes one room
 * deeper. The probe records run-level calls, sounds and floating texts, so the tests compare those
 * records instead of playing a real run.
 */
#include <gtest/gtest.h>

#include "frame_probe.hpp"
#include "plume/canvas_recording.hpp"

namespace {

using frame_test::FrameProbe;
using plume::Key;
using plume::Vector2;

// Starts in a running backrooms game at room 100. The escape count falls back to 0 when the saved
// statistic does not exist yet.
struct ExitProbe : FrameProbe {
    ExitProbe() {
        screen = "game";
        selected_game_mode = "backrooms";
        backrooms_room_count = 100;
    }
    int64_t escapes() { return save_data.get("stats").as_dictionary().get("backrooms_escapes", 0).as_int(); }
};

TEST(BackroomsExit, OpeningFreezesTheOfficerAndAnnouncesTheExit) {
    ExitProbe p;
    // The stick is pushed beforehand, so the zero vector afterwards shows that opening really
    // stopped the movement.
    p.joystick_vector = {1, 0};
    p.open_backrooms_exit_choice();
    EXPECT_TRUE(p.backrooms_exit_choice_open);
    EXPECT_EQ(p.joystick_vector, Vector2());
    EXPECT_DOUBLE_EQ(p.door_cooldown, 0.6);
    EXPECT_EQ(p.floater_texts(), std::vector<std::string>{"BACKROOMS EXIT FOUND // LEAVE OR CONTINUE DEEPER"});
    EXPECT_EQ(p.sounds, std::vector<std::string>{"radio@-10"});
}

TEST(BackroomsExit, LeavingCountsOneEscapeAndEndsTheRunAsAVictory) {
    ExitProbe p;
    // Only the difference is checked, so the test does not depend on what the save data starts
    // with.
    const int64_t before = p.escapes();
    p.open_backrooms_exit_choice();
    p.resolve_backrooms_exit_choice(true);
    EXPECT_FALSE(p.backrooms_exit_choice_open);
    EXPECT_EQ(p.escapes(), before + 1);
    EXPECT_EQ(p.run_failure_reason, "YOU FOUND THE EXIT. FACILITIES HAS DENIED THE BACKROOMS EVER EXISTED.");
    EXPECT_EQ(p.floater_texts().back(), "EMERGENCY EXIT // YOU ACTUALLY MADE IT OUT");
    EXPECT_EQ(p.calls, std::vector<std::string>{"end_run(true)"});

    p.resolve_backrooms_exit_choice(true);  // closed: nothing more
    EXPECT_EQ(p.escapes(), before + 1);
    EXPECT_EQ(p.calls.size(), 1u);
}

TEST(BackroomsExit, ContinuingGoesOneRoomDeeper) {
    ExitProbe p;
    p.open_backrooms_exit_choice();
    // Drops the sound made by opening, leaving only what the refusal itself plays.
    p.sounds.clear();
    p.resolve_backrooms_exit_choice(false);
    EXPECT_FALSE(p.backrooms_exit_choice_open);
    EXPECT_EQ(p.calls, std::vector<std::string>{"advance_backrooms_room"});
    EXPECT_EQ(p.sounds, std::vector<std::string>{"click@-12"});
    EXPECT_EQ(p.floater_texts().back(), "EXIT DECLINED // CONTINUING DEEPER");
}

// The handler returns true for every key while the choice is open, so W cannot reach the game
// behind it. Keypad Enter is swallowed too, but does not confirm.
TEST(BackroomsExit, KeysChooseAndEverythingElseIsSwallowed) {
    struct Row {
        Key key;
        const char* outcome;  // "" when the choice stays open
    } rows[] = {{Key::Enter, "end_run(true)"},
                {Key::Space, "end_run(true)"},
                {Key::Y, "end_run(true)"},
                {Key::Escape, "advance_backrooms_room"},
                {Key::N, "advance_backrooms_room"},
                {Key::W, ""},
                {Key::KpEnter, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(plume::key_name(r.key));
        ExitProbe p;
        p.open_backrooms_exit_choice();
        EXPECT_TRUE(p.handle_backrooms_exit_choice_input(plume::KeyEvent{r.key, true, false, 0}));
        // An empty outcome means the key decided nothing, so the choice must be open in exactly
        // those rows.
        EXPECT_EQ(p.backrooms_exit_choice_open, *r.outcome == '\0');
        if (*r.outcome) {
            EXPECT_EQ(p.calls, std::vector<std::string>{r.outcome});
        }
    }
    ExitProbe held;  // a repeat of a key held as the choice opened answers nothing
    held.open_backrooms_exit_choice();
    EXPECT_TRUE(held.handle_backrooms_exit_choice_input(plume::KeyEvent{Key::Enter, true, true, 0}));
    EXPECT_TRUE(held.backrooms_exit_choice_open);
}

TEST(BackroomsExit, PointerReleaseOnAButtonChoosesAndPressesStartNothing) {
    // The buttons span x 330 to 610 and 670 to 950, both y 410 to 474. The tap at x = 640 falls in
    // the 60-wide gap. The release at y = 474 lies exactly on 410 + 64, which already counts as
    // outside.
    const plume::Dictionary rects = ExitProbe().backrooms_exit_choice_rects();
    EXPECT_EQ(rects.get("leave").as_rect2(), plume::Rect2(330, 410, 280, 64));
    EXPECT_EQ(rects.get("continue").as_rect2(), plume::Rect2(670, 410, 280, 64));
    struct Row {
        const char* name;
        plume::InputEvent event;
        const char* outcome;
    } rows[] = {
        {"press on leave", plume::MouseButtonEvent{{400, 440}, plume::MOUSE_BUTTON_LEFT, true}, ""},
        {"release on leave", plume::MouseButtonEvent{{400, 440}, plume::MOUSE_BUTTON_LEFT, false}, "end_run(true)"},
        {"touch lifted on continue", plume::TouchEvent{0, {700, 420}, false}, "advance_backrooms_room"},
        {"tap between the buttons", plume::TouchEvent{0, {640, 440}, false}, ""},
        {"release below the buttons", plume::MouseButtonEvent{{400, 474}, plume::MOUSE_BUTTON_LEFT, false}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExitProbe p;
        p.open_backrooms_exit_choice();
        EXPECT_TRUE(p.handle_backrooms_exit_choice_input(r.event));
        EXPECT_EQ(p.backrooms_exit_choice_open, *r.outcome == '\0');
        // Even the press that chooses nothing must not start the on-screen joystick, or the
        // officer would move under the overlay.
        EXPECT_EQ(p.joystick_vector, Vector2());
        EXPECT_FALSE(p.mouse_joystick);
        if (*r.outcome) {
            EXPECT_EQ(p.calls, std::vector<std::string>{r.outcome});
        }
    }
    ExitProbe closed;  // nothing is taken while the choice is closed
    EXPECT_FALSE(closed.handle_backrooms_exit_choice_input(plume::KeyEvent{Key::Enter, true, false, 0}));
    EXPECT_TRUE(closed.calls.empty());
}

TEST(BackroomsExit, OverlayDrawsItsPanelTitleButtonsAndHint) {
    ExitProbe p;
    p.backrooms_room_count = 104;
    plume::RecordingCanvas canvas;
    p.draw_canvas = &canvas;
    p.draw_backrooms_exit_choice_overlay();
    EXPECT_TRUE(canvas.texts().empty());  // closed: nothing

    p.backrooms_exit_choice_open = true;
    p.draw_backrooms_exit_choice_overlay();
    // Clears the pointer because the canvas is a local that is destroyed before the probe.
    p.draw_canvas = nullptr;
    const auto rects = canvas.find(plume::CanvasOp::RECT);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0]->rect, plume::Rect2(0, 0, 1280, 720));
    EXPECT_FLOAT_EQ(rects[0]->color.a, 0.68f);
    EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"BACKROOMS FLOOR 104 // EXIT FOUND",
                                                        "ENTER / Y = LEAVE     ESC / N = CONTINUE"}));
    const std::vector<std::string> expected = {
        "draw_panel(260,215,760,325,4.0)", "draw_multiline_text(340,318,600,17,4)",
        "draw_button(LEAVE BACKROOMS,330,410,true,17)", "draw_button(CONTINUE DEEPER,670,410,false,17)"};
    // The panel, wrapped text and buttons go through calls the probe records, so the canvas holds
    // only the title and the hint. The exact list also proves that the earlier closed call drew
    // none of them.
    EXPECT_EQ(p.calls, expected);
}

}  // namespace
