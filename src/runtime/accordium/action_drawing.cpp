// The action button and the lockbox close-up, drawn in the rectangles the input tests.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;
using plume::Vector2;

namespace {

using render_palette::hex;

// Draws the action button and the lockbox screen from accordium_state and changes none of that
// state. The value of accordium_overlay decides which half runs: the button needs it empty, while
// draw_accordium_overlay looks for one of three names, so the two never appear together. The
// lockbox wheels and buttons take their places from the accordium_lockbox and accordium_overlay
// rect methods. This helper only offsets a copy of such a rectangle, so the shake affects what is
// painted and leaves the rectangle itself alone.
Rect2 moved(Rect2 r, Vector2 by) { return Rect2(r.position + by, r.size); }

const Color TITLE = hex("#e5ea79");
const Color TEXT = hex("#c9d3d0");
const Color STEEL = hex("#5f6970");
const Color STEEL_DARK = hex("#353c42");
const Color STEEL_LIGHT = hex("#8d979c");

}  // namespace

// The label decides whether there is a button at all: an empty one draws nothing. The same label
// is then passed on to find out whether the button is enabled, so both answers concern the same
// action.
void RuntimeAccordium::draw_accordium_action() {
    if (!draw_canvas || !is_accordium_run() || !accordium_overlay.empty()) return;
    const std::string label = accordium_action_label();
    if (label.empty()) return;
    draw_button(accordium_action_rect(), label, accordium_action_enabled(label), 14);
}

// A name outside these three draws nothing, and the action button stays hidden too because it
// tests only for an empty name.
void RuntimeAccordium::draw_accordium_overlay() {
    if (accordium_overlay == "lockbox") draw_accordium_lockbox_overlay();
    else if (accordium_overlay == "cop") draw_accordium_cop_overlay();
    else if (accordium_overlay == "officer_call") draw_accordium_officer_call_overlay();
}

// Painting runs from back to front: dimmed screen, panel, box, wheels, status text, keycard,
// buttons. Moving a step changes what covers what. Missing state keys read as an unresolved box
// with no kicks.
void RuntimeAccordium::draw_accordium_lockbox_overlay() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary& s = accordium_state;
    const bool resolved = s.get("lockbox_resolved", false).booleanize();
    const int64_t kicks = s.get("lockbox_kicks", 0).as_int();

    canvas.draw_rect(Rect2(0, 0, float(W), float(H)), Color(0, 0, 0, 0.74f), true);
    draw_panel(Rect2(330, 60, 620, 600), Color(0.05f, 0.06f, 0.07f, 0.96f), hex("#6d7a80"), 2.0);
    canvas.draw_string({330, 98}, "ACCORDIUM KEY LOCKBOX // CLOSE POV", 22, TITLE, TextAlign::CENTER, 620, 590);
    canvas.draw_string({330, 124},
                       "The shift note's combination is already dialed in. You can still change every wheel.", 13, TEXT,
                       TextAlign::CENTER, 620, 590);

    // The box, shaking for a moment after a kick.
    const double impact = s.get("lockbox_impact_timer", 0.0).as_float();
    // Stays zero when no kick is fading, so the code below can add it unconditionally. The swing
    // shrinks with the timer: at 0.17 left, the factor is 0.5 and the box moves at most 4.5
    // sideways and 2 up or down.
    Vector2 shake;
    if (impact > 0.0) {
        const double t = this->t;
        const double left = impact / 0.34;
        shake = Vector2(float(9.0 * std::sin(78.0 * t) * left), float(4.0 * std::cos(61.0 * t) * left));
    }
    // Only the box and its wheels shake; the panel, the texts outside the box and the bottom
    // buttons stay still.
    const Rect2 box(Vector2(390, 140) + shake, Vector2(500, 292));
    canvas.draw_rect(box, STEEL_DARK, true);
    canvas.draw_rect(box.grow(-6), STEEL, true);
    canvas.draw_rect(box, hex("#1d2226"), false, 3.0f);
    for (float y : {box.position.y + 40, box.position.y + box.size.y - 70}) {  // hinges
        canvas.draw_rect(Rect2(box.position.x - 8, y, 14, 34), STEEL_LIGHT, true);
        canvas.draw_rect(Rect2(box.position.x - 8, y, 14, 34), hex("#1d2226"), false, 1.5f);
    }
    canvas.draw_string({box.position.x, box.position.y + 28}, "PROPERTY ACCESS", 14, hex("#e2e4d8"), TextAlign::CENTER,
                       box.size.x);
    // The cap keeps the dents on the door: they sit 120, 250 and 380 from the left edge of a box
    // 500 wide.
    for (int64_t k = 0; k < std::min<int64_t>(kicks, 3); ++k) {  // one dent per kick
        const Vector2 c = box.position + Vector2(float(120 + 130 * k), 72.0f);
        canvas.draw_circle(c, 11, STEEL_DARK);
        canvas.draw_arc(c, 11, 3.4f, 5.6f, 12, STEEL_LIGHT, 2.0f);
    }

    // Kept as a variant because the stored value may not be an array, in which case all four
    // wheels show 0.
    const plume::Variant digits = s.get("lockbox_digits", plume::Array());
    for (int64_t i = 0; i < 4; ++i) {
        draw_button(moved(accordium_lockbox_plus_rect(i), shake), "\u25b2", false, 18);
        // This rectangle is unshaken, so the panel and the digit below must each add the shake
        // themselves.
        const Rect2 d = accordium_lockbox_digit_rect(i);
        draw_panel(moved(d, shake), hex("#101416"), hex("#9aa6ab"), 2.0);
        const int64_t digit = digits.is_array() ? digits.as_array().get(i, 0).as_int() : 0;
        canvas.draw_string({d.position.x + shake.x, d.position.y + shake.y + 54}, plume::fmt("%d", digit), 40,
                           hex("#f2eecf"), TextAlign::CENTER, d.size.x);
        draw_button(moved(accordium_lockbox_minus_rect(i), shake), "\u25bc", false, 18);
    }

    canvas.draw_string({330, 462}, accordium_overlay_status, 14, hex("#efd58a"), TextAlign::CENTER, 620, 590);

    if (resolved && s.get("keycard_present", false).booleanize()) {
        // The keycard in its look, held up in front of the box.
        const Vector2 at(890, 470);
        // Any style other than this one, including a missing style, gets the white card on a blue
        // strap.
        if (s.get("keycard_style", "").as_string() == "green_fob") {
            canvas.draw_arc(at + Vector2(0, -20), 12, 0.0f, 6.2832f, 18, hex("#c9cfd2"), 3.0f);
            canvas.draw_rect(Rect2(at.x - 14, at.y - 8, 28, 40), hex("#2f8a4f"), true);
            canvas.draw_rect(Rect2(at.x - 14, at.y - 8, 28, 40), hex("#173f27"), false, 2.0f);
        } else {
            canvas.draw_line(at + Vector2(-10, -40), at + Vector2(0, -6), hex("#3a64a8"), 3.0f);
            canvas.draw_line(at + Vector2(10, -40), at + Vector2(0, -6), hex("#3a64a8"), 3.0f);
            canvas.draw_rect(Rect2(at.x - 20, at.y - 6, 40, 28), hex("#eeeeea"), true);
            canvas.draw_rect(Rect2(at.x - 14, at.y, 12, 12), hex("#9aa3a8"), true);
        }
    }
    // Both branches reuse the same two rectangles, so the primary button changes from entering to
    // closing without moving.
    if (resolved) {
        draw_button(accordium_overlay_primary_rect(), "CLOSE LOCKBOX", true, 18);
        draw_button(accordium_overlay_secondary_rect(), "", false, 16);
    } else {
        draw_button(accordium_overlay_primary_rect(), "ENTER COMBINATION", true, 18);
        draw_button(accordium_overlay_secondary_rect(), plume::fmt("KICK LOCKBOX  (%d/3)", kicks), false, 16);
    }
}

}  // namespace marrowby
