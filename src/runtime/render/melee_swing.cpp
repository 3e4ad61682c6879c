// The melee swing: a short sweep of arcs and lines about the officer that fades in and out over
// the swing's duration, shaped by the weapon's style and mirrored for the left hand.
#include <algorithm>
#include <cmath>

#include "plume/canvas.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

constexpr double DEG = plume::PI / 180.0;

// Working state for one frame's drawing. It holds the canvas by reference, so it must not outlive
// the call, and each style has to set angle before it draws.
struct Sweep {
    plume::Canvas& canvas;
    plume::Vector2 centre;
    double angle;  // the sweep's centre angle this frame
    double opacity;

    // Each stroke takes a share of the sweep's opacity, so all fade together: at opacity 0.5, a
    // share of 0.72 gives an alpha of 0.36.
    plume::Color tone(double r, double g, double b, double share) const {
        return plume::Color(r, g, b, std::clamp(opacity * share, 0.0, 1.0));
    }
    plume::Vector2 at(double radius, double offset = 0.0) const {
        return centre + plume::Vector2::from_angle(angle + offset) * static_cast<float>(radius);
    }
    void arc(double radius, double half_span, plume::Color color, float width) const {
        // Inner arcs are drawn a few units inside the outer one, so a very short reach can make
        // their radius zero or negative. The negated test also stops NaN.
        if (!(radius > 0.0)) return;
        canvas.draw_arc(centre, static_cast<float>(radius), static_cast<float>(angle - half_span),
                        static_cast<float>(angle + half_span), 14, color, width);
    }
    void ray(double from, double to, plume::Color color, float width) const {
        canvas.draw_line(at(from), at(to), color, width);
    }
};

}  // namespace

void RuntimeRender::draw_melee_swing_effect() {
    if (!draw_canvas || !(melee_swing_timer > 0.0) || !(melee_swing_duration > 0.0)) return;
    // Runs from 0 to 1 as the timer falls: 0.1 left of 0.4 gives 0.75, and the sine below then
    // gives an opacity of about 0.71.
    const double p = 1.0 - std::clamp(melee_swing_timer / melee_swing_duration, 0.0, 1.0);
    const double s = melee_swing_side == "left" ? -1.0 : 1.0;
    const double reach = melee_swing_range;
    // Offsets in radians from the aim. A fist on the right goes from -0.45 to 0.35; on the left
    // the sign turns that into 0.45 to -0.35.
    auto sweep_at = [&](double from, double to) { return melee_swing_angle + s * (from + (to - from) * p); };
    Sweep sw{*draw_canvas, player_pos, 0.0, std::sin(p * plume::PI)};

    if (melee_swing_style == "fist") {
        sw.angle = sweep_at(-0.45, 0.35);
        sw.ray(28.0, 0.78 * reach, sw.tone(0.95, 0.95, 0.92, 0.72), 4.0f);
        sw.arc(0.72 * reach, 0.2, sw.tone(0.9, 0.92, 0.94, 0.5), 3.0f);
    } else if (melee_swing_style == "knife") {
        sw.angle = sweep_at(-0.38, 0.3);
        sw.arc(0.94 * reach, 0.24, sw.tone(0.93, 0.95, 0.97, 0.68), 3.0f);
        sw.ray(34.0, 0.94 * reach, sw.tone(0.88, 0.9, 0.93, 0.3), 2.0f);
    } else if (melee_swing_style == "sword") {
        sw.angle = sweep_at(-0.62, 0.52);
        const double outer = 0.96 * reach;
        sw.arc(outer, 0.34, sw.tone(0.94, 0.96, 0.98, 0.7), 4.0f);
        sw.arc(outer - 7.0, 0.28, sw.tone(0.86, 0.9, 0.94, 0.36), 2.0f);
        sw.ray(31.0, outer, sw.tone(0.9, 0.93, 0.96, 0.5), 2.0f);
    } else if (melee_swing_style == "scythe") {
        sw.angle = sweep_at(-0.96, 0.84);
        const double outer = 0.98 * reach;
        sw.arc(outer, 0.58, sw.tone(0.78, 0.96, 0.86, 0.72), 6.0f);
        sw.arc(outer - 10.0, 0.48, sw.tone(0.7, 0.9, 0.8, 0.4), 3.0f);
        const double handle_end = outer - 18.0;
        sw.ray(28.0, handle_end, sw.tone(0.72, 0.58, 0.4, 0.66), 4.0f);
        // The blade and the hook both start from the handle's end, 18 inside the outer arc, and
        // take s in their offsets so they mirror with the hand.
        const plume::Vector2 hinge = sw.at(handle_end);
        sw.canvas.draw_line(hinge, sw.at(outer, s * 0.36), sw.tone(0.84, 0.97, 0.9, 0.7), 5.0f);
        // For the left hand the first angle is the larger one, so they are put in ascending order
        // before drawing.
        const double hook_a = sw.angle - s * 0.2, hook_b = sw.angle + s * 0.68;
        sw.canvas.draw_arc(hinge, 22.0f, static_cast<float>(std::min(hook_a, hook_b)),
                           static_cast<float>(std::max(hook_a, hook_b)), 10, sw.tone(0.8, 0.94, 0.86, 0.46), 3.0f);
    } else {
        // Also catches an empty or unknown style, so every swing shows something.
        sw.angle = sweep_at(-0.26, 0.18);
        const double outer = 0.92 * reach;
        // Half-spans worked out in degrees, here 0.55 * 58 = 31.9, unlike the plain radians of the
        // other styles.
        sw.arc(outer, 0.55 * 58.0 * DEG, sw.tone(0.92, 0.93, 0.95, 0.6), 6.0f);
        sw.arc(outer - 8.0, 0.42 * 58.0 * DEG, sw.tone(0.86, 0.88, 0.9, 0.22), 2.0f);
    }
}

}  // namespace marrowby
