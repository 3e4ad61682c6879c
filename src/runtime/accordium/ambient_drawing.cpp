// The property's creatures drawn from plain shapes: birds over the grounds, rabbits, the rescue
// bird, the wolf at the property line and the ghost or alien.
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "plume/canvas.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

using plume::Color;
using plume::Dictionary;
using plume::TextAlign;
using plume::Variant;
using plume::Vector2;

namespace {

using render_palette::hex;

// Paints the animals and apparitions from the clock t, the positions passed in and
// accordium_state, writing nothing back. draw_accordium_ambient_encounters chooses what belongs in
// current_room and hands each position to a shape method, where sines of t supply flapping,
// hopping and pulsing. Birds over the grounds are computed from time alone, while rabbits, the
// wolf and the apparition need entries in the state. Positions from the state pass through
// as_point, which turns anything that is not a vector into (0, 0).
Vector2 as_point(const Variant& v) { return v.is_vector2() ? v.as_vector2() : Vector2(); }

// A missing key counts as false, so an encounter that was never set up is not drawn.
bool flag(const Dictionary& s, const char* key) { return s.get(key, false).booleanize(); }

}  // namespace

void RuntimeAccordium::draw_accordium_bird(Vector2 pos, double scale, Color tint) {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    const float k = float(scale);
    // Both wing tips share this offset and so beat together. The x term shifts the phase between
    // birds: two that are 100 apart differ by 1.2 radians and do not flap in step.
    const float flap = float(7.0 * scale * std::sin(10.0 * t + 0.012 * pos.x));
    c.draw_line(pos + Vector2(-4, 0) * k, pos + Vector2(-15 * k, -5 * k + flap), tint, 3 * k);
    c.draw_line(pos + Vector2(4, 0) * k, pos + Vector2(15 * k, -5 * k + flap), tint, 3 * k);
    c.draw_circle(pos, 5 * k, tint);
    c.draw_circle(pos + Vector2(5.5f, -1) * k, 1.2f * k, hex("#1d2124"));
}

void RuntimeAccordium::draw_accordium_rabbit(Vector2 pos, double facing, double scale) {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    // Only the sign of facing matters, and zero faces right. Multiplying just the x offsets by f
    // mirrors the animal.
    const float k = float(scale), f = facing < 0 ? -1.0f : 1.0f;
    const Color fur = hex("#b8aa95");
    // Clipping the sine at zero keeps the rabbit on the ground for half of each cycle. At scale
    // 0.82 the hop peaks at about 3.3. The shadow uses pos instead of p, so it stays down while
    // the body rises.
    const Vector2 p = pos - Vector2(0, float(4.0 * std::max(0.0, std::sin(2.4 * t + 0.01 * pos.x)))) * k;
    c.draw_circle(pos + Vector2(0, 9) * k, 10 * k, Color(0, 0, 0, 0.18f));
    c.draw_circle(p + Vector2(-11 * f, -1) * k, 4 * k, hex("#e3ddd1"));
    c.draw_circle(p, 11 * k, fur);
    // The -2 centres the 4-wide ear on 6 * f, so it spans 4 to 8 facing right and -8 to -4 facing
    // left. Without it the mirrored ear would be off by its width.
    c.draw_rect(plume::Rect2(p + Vector2(6 * f - 2, -28) * k, Vector2(4, 15) * k), fur, true);
    c.draw_rect(plume::Rect2(p + Vector2(12 * f - 2, -27) * k, Vector2(4, 14) * k), fur.darkened(0.08f), true);
    c.draw_circle(p + Vector2(10 * f, -7) * k, 8 * k, fur);
    c.draw_circle(p + Vector2(13 * f, -9) * k, 1.5f * k, hex("#1d1a17"));
}

// A still pose that faces right, with no scale or animation. The legs come before the body so that
// it covers their upper ends.
void RuntimeAccordium::draw_accordium_wolf(Vector2 pos) {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    const Color fur = hex("#747d7c");
    c.draw_circle(pos + Vector2(0, 20), 30, Color(0, 0, 0, 0.2f));
    c.draw_line(pos + Vector2(-30, -2), pos + Vector2(-46, -14), fur, 5);  // tail
    c.draw_line(pos + Vector2(-20, 6), pos + Vector2(-22, 24), fur.darkened(0.15f), 5);
    c.draw_line(pos + Vector2(18, 6), pos + Vector2(20, 24), fur.darkened(0.15f), 5);
    c.draw_colored_polygon({pos + Vector2(-34, -4), pos + Vector2(-20, -14), pos + Vector2(16, -14),
                            pos + Vector2(34, -22), pos + Vector2(34, -6), pos + Vector2(20, 8), pos + Vector2(-28, 8)},
                           fur);
    c.draw_colored_polygon({pos + Vector2(22, -18), pos + Vector2(25, -32), pos + Vector2(29, -20)}, fur);
    c.draw_colored_polygon({pos + Vector2(28, -20), pos + Vector2(32, -33), pos + Vector2(34, -20)}, fur);
    c.draw_circle(pos + Vector2(29, -15), 2, hex("#e6df79"));
}

void RuntimeAccordium::draw_accordium_paranormal(Vector2 pos, const std::string& kind) {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    // Ranges from 0.66 to 0.90 and scales only the opacity of the body, so the ghost varies
    // between about 0.28 and 0.38 while the eyes stay constant.
    const float pulse = float(0.78 + 0.12 * std::sin(3.2 * t));
    // Every kind other than "alien" falls through to the ghost below.
    if (kind == "alien") {
        const Color green(0.47f, 0.67f, 0.45f, 0.72f * pulse);
        c.draw_line(pos + Vector2(-10, 4), pos + Vector2(-24, 18), green, 4);
        c.draw_line(pos + Vector2(10, 4), pos + Vector2(24, 18), green, 4);
        c.draw_rect(plume::Rect2(pos + Vector2(-11, 0), Vector2(22, 34)), green, true);
        c.draw_circle(pos + Vector2(0, -16), 20, green);
        c.draw_colored_polygon({pos + Vector2(-15, -20), pos + Vector2(-4, -16), pos + Vector2(-7, -8)},
                               hex("#171d1f"));
        c.draw_colored_polygon({pos + Vector2(15, -20), pos + Vector2(4, -16), pos + Vector2(7, -8)}, hex("#171d1f"));
        return;
    }
    const Color ghost(0.7f, 0.88f, 0.92f, 0.42f * pulse);
    c.draw_circle(pos + Vector2(0, -18), 21, ghost);
    c.draw_rect(plume::Rect2(pos + Vector2(-20, -18), Vector2(40, 38)), ghost, true);
    // The circles sit at -15, -5, 5 and 15 with radius 5, so they touch and exactly span the
    // 40-wide body. Their centres lie on its bottom edge, which gives a scalloped hem.
    for (int i = 0; i < 4; ++i) c.draw_circle(pos + Vector2(-15 + 10 * float(i), 20), 5, ghost);
    c.draw_circle(pos + Vector2(-7, -20), 3, Color(0.08f, 0.1f, 0.12f, 0.7f));
    c.draw_circle(pos + Vector2(7, -20), 3, Color(0.08f, 0.1f, 0.12f, 0.7f));
}

void RuntimeAccordium::draw_accordium_ambient_encounters() {
    if (!draw_canvas || !is_accordium_run()) return;
    plume::Canvas& c = *draw_canvas;
    const Dictionary& s = accordium_state;

    // A negative value means no birds in this room. The others shift the flock, so the four
    // grounds do not show the same positions at the same moment.
    int offset = -1;
    if (current_room == "accordium_front") offset = 0;
    else if (current_room == "accordium_west") offset = 93;
    else if (current_room == "accordium_east") offset = 187;
    else if (current_room == "accordium_rear") offset = 271;
    if (offset >= 0) {
        for (int i = 0; i < 4; ++i) {
            // Each bird crosses from -90 to 1370 and then wraps round. Speeds rise from 31 to 43
            // with i, so the spacing keeps changing. At t = 0 in the front room, bird 3 is at 945
            // - 90 = 855.
            const double x = std::fmod(t * (31 + 4 * i) + 315 * i + offset, 1460.0) - 90.0;
            // Odd and even birds fly in two rows, around 179 and 135, each bobbing by up to 10.
            const double y = 135 + 44 * (i % 2) + 10 * std::sin(1.4 * t + i);
            draw_accordium_bird(Vector2(x, y), i % 2 == 0 ? 0.82 : 0.68, hex("#cfd3cf"));
        }
    }

    const Variant rabbits = s.get("rabbits", plume::Array());
    if (rabbits.is_array())
        for (const Variant& entry : rabbits.as_array()) {
            if (!entry.is_dictionary()) continue;
            const Dictionary r = entry.as_dictionary();
            if (r.get("room", "").as_string() != current_room) continue;
            // The sway of up to 6 either side is added for drawing only, and the stored position
            // is untouched. The phase of each entry keeps rabbits from swaying together.
            const Vector2 p = as_point(r.get("pos", Variant())) +
                              Vector2(float(6.0 * std::sin(0.55 * t + r.get("phase", 0.0).as_float())), 0.0f);
            draw_accordium_rabbit(p, r.get("facing", 1.0).as_float(), 0.82);
        }

    // The started flag alone is not enough: the timer must still be above zero and the player must
    // be in the wolf's room. The timer is only read here.
    if (flag(s, "wolf_started") && s.get("wolf_timer", 0.0).as_float() > 0.0 &&
        current_room == s.get("wolf_room", "").as_string()) {
        const Vector2 p = as_point(s.get("wolf_pos", Variant()));
        draw_accordium_wolf(p);
        c.draw_string(p + Vector2(0, -47), "...WOLF?", 11, hex("#d9dfda"), TextAlign::CENTER);
    }
    if (flag(s, "paranormal_started") && s.get("paranormal_timer", 0.0).as_float() > 0.0 &&
        current_room == s.get("paranormal_room", "").as_string())
        draw_accordium_paranormal(as_point(s.get("paranormal_pos", Variant())),
                                  s.get("paranormal_kind", "ghost").as_string());
}

}  // namespace marrowby
