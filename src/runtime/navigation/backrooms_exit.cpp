// The backrooms exit choice: leave with the escape on record, or go one room deeper.
#include "runtime/navigation/runtime_navigation.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

// The overlay and the release handler both read their rectangles from here, so changing these
// numbers moves the drawn button and its active area together. The two buttons share the band from
// y 410 to 474 and leave a gap from x 610 to 670, where a release answers nothing.
plume::Dictionary RuntimeNavigation::backrooms_exit_choice_rects() {
    plume::Dictionary rects;
    rects.set("leave", Rect2(330, 410, 280, 64));
    rects.set("continue", Rect2(670, 410, 280, 64));
    return rects;
}

// Only raises the flag and settles input; the answer comes later through
// resolve_backrooms_exit_choice, which lowers the flag again. While it is up, the overlay draws,
// the input handler takes keys and pointer events, and the vault refuses to start.
void RuntimeNavigation::open_backrooms_exit_choice() {
    backrooms_exit_choice_open = true;
    joystick_vector = Vector2();
    // A plain assignment, so a longer door cooldown that was still running is cut to 0.6 here.
    door_cooldown = 0.6;
    add_floater("BACKROOMS EXIT FOUND // LEAVE OR CONTINUE DEEPER", Vector2(640, 180), Color::from_hex("#e5ec73"), 2.0,
                true);
    play_sfx("radio", -10.0);
}

void RuntimeNavigation::resolve_backrooms_exit_choice(bool leave_backrooms) {
    // A second answer after the choice closed must not count a second escape.
    if (!backrooms_exit_choice_open) return;
    // Lowered before either branch runs, so end_run and advance_backrooms_room already find the
    // choice closed.
    backrooms_exit_choice_open = false;
    if (leave_backrooms) {
        plume::Variant stats_value = save_data.get("stats", plume::Variant());
        plume::Dictionary stats = stats_value.is_dictionary() ? stats_value.as_dictionary() : plume::Dictionary();
        // The fresh dictionary is stored before the count is raised. Copies of a Dictionary share
        // their contents, so the set on stats below also reaches save_data; a save without stats
        // ends up with a count of 1.
        if (!stats_value.is_dictionary()) save_data.set("stats", stats);
        stats.set("backrooms_escapes", stats.get("backrooms_escapes", 0).as_int() + 1);
        // Filled in before end_run, so the text is in place when the run is closed.
        run_failure_reason = "YOU FOUND THE EXIT. FACILITIES HAS DENIED THE BACKROOMS EVER EXISTED.";
        add_floater("EMERGENCY EXIT // YOU ACTUALLY MADE IT OUT", Vector2(640, 180), Color::from_hex("#e5ec73"), 2.2,
                    true);
        end_run(true);
        // Without this return, leaving would also advance to the next room.
        return;
    }
    add_floater("EXIT DECLINED // CONTINUING DEEPER", Vector2(640, 180), Color::from_hex("#9de8f0"), 1.4, true);
    advance_backrooms_room();
    play_sfx("click", -12.0);
}

void RuntimeNavigation::draw_backrooms_exit_choice_overlay() {
    // The canvas is tested before it is dereferenced, so a call outside drawing does nothing.
    if (!backrooms_exit_choice_open || draw_canvas == nullptr) return;
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_rect(Rect2(0, 0, W, H), Color(0, 0, 0, 0.68));
    draw_panel(Rect2(260, 215, 760, 325), Color::from_hex("#0f171b"), Color::from_hex("#dfe970"), 4.0);
    canvas.draw_string(Vector2(300, 275), plume::format("BACKROOMS FLOOR %d // EXIT FOUND", {backrooms_room_count}), 27,
                       Color::from_hex("#eef18a"), plume::TextAlign::CENTER, 680);
    draw_multiline_text(
        "Clock out with the escape record now, or reject the only sensible option and keep exploring deeper "
        "floors. You may choose again at another exit door.",
        Vector2(340, 318), 600, 17, Color::from_hex("#c5ceca"), 4);
    const plume::Dictionary rects = backrooms_exit_choice_rects();
    draw_button(rects.get("leave").as_rect2(), "LEAVE BACKROOMS", true, 17);
    draw_button(rects.get("continue").as_rect2(), "CONTINUE DEEPER", false, 17);
    canvas.draw_string(Vector2(365, 510), "ENTER / Y = LEAVE     ESC / N = CONTINUE", 13, Color::from_hex("#829496"),
                       plume::TextAlign::CENTER, 550);
}

// Returns false at once when the choice is closed or another screen is up, which leaves the event
// to the caller. After that, keys, buttons, touches and pointer moves are reported as taken even
// when they answer nothing.
bool RuntimeNavigation::handle_backrooms_exit_choice_input(const plume::InputEvent& event) {
    if (!backrooms_exit_choice_open || screen != "game") return false;
    using plume::Key;
    if (const auto* key = std::get_if<plume::KeyEvent>(&event)) {
        // A held key's repeats must not answer a choice that opened under it.
        if (!key->pressed || key->repeat) return true;
        // A key outside both lists matches neither test and is still taken by the return below.
        if (key->key == Key::Enter || key->key == Key::Space || key->key == Key::Y) resolve_backrooms_exit_choice(true);
        else if (key->key == Key::Escape || key->key == Key::N) resolve_backrooms_exit_choice(false);
        return true;
    }
    // Presses start nothing (no joystick); a release picks the button it lands on.
    bool released = false;
    Vector2 at;
    if (const auto* button = std::get_if<plume::MouseButtonEvent>(&event)) {
        // Which mouse button was let go is not asked, so a release of any of them can answer.
        released = !button->pressed;
        at = button->position;
    } else if (const auto* touch = std::get_if<plume::TouchEvent>(&event)) {
        released = !touch->pressed;
        at = touch->position;
    } else {
        // Moves and drags are taken without effect; the remaining event kinds go back to the
        // caller.
        return std::holds_alternative<plume::MouseMotionEvent>(event) ||
               std::holds_alternative<plume::TouchDragEvent>(event);
    }
    if (released) {
        const plume::Dictionary rects = backrooms_exit_choice_rects();
        // A release outside both buttons leaves the choice open, and the event still counts as
        // taken.
        if (rects.get("leave").as_rect2().has_point(at)) resolve_backrooms_exit_choice(true);
        else if (rects.get("continue").as_rect2().has_point(at)) resolve_backrooms_exit_choice(false);
    }
    return true;
}

}  // namespace marrowby
