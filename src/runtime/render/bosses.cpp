// The bosses with drawings of their own (the UFO, the property manager and his assistant), the one
// boss bar every boss drawing uses, the pair's shared health bar and the golf cart. Drawn in the
// world layer, so it all shakes with the room; nothing here changes state.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

using render_palette::hex;

// The hit tint multiplied in, alpha included.
Color tinted(const char* h, Color tint) { return hex(h) * tint; }

// A full circle outline, made as an arc from 0 to one whole turn; `points` sets how finely the
// curve is divided.
void ring(plume::Canvas& canvas, Vector2 centre, float radius, int points, Color color, float width) {
    canvas.draw_arc(centre, radius, 0.0f, float(plume::TAU), points, color, width);
}

// The text box starts `left` units left of p and the text sits `above` units over it. The text is
// centred over p when `left` is half of `width`, as with 105 and 210 for the UFO's name, so change
// the two together.
void centred_text(plume::Canvas& canvas, Vector2 p, float left, float above, float width, const std::string& text,
                  int size, Color color) {
    canvas.draw_string({p.x - left, p.y - above}, text, size, color, plume::TextAlign::CENTER, width, width);
}

// Segments cross when c and d lie on opposite sides of the line ab, and a and b on opposite sides
// of cd; the sign of each cross product tells the side. A zero means an end point lies on the
// other line, so touching or collinear segments count as not crossing.
bool segments_cross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    const float d1 = (b - a).cross(c - a), d2 = (b - a).cross(d - a);
    const float d3 = (d - c).cross(a - c), d4 = (d - c).cross(b - c);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// Share of a bar to fill, from 0 to 1: 30 of 120 gives 0.25 and 150 of 120 gives 1. The negated
// test also catches a NaN maximum, so a missing or zero maximum gives an empty bar instead of a
// division by zero.
double ratio_of(double value, double maximum) {
    if (!(maximum > 0.0) || !std::isfinite(value)) return 0.0;
    return std::clamp(value / maximum, 0.0, 1.0);
}

}  // namespace

void RuntimeRender::draw_boss_bar(plume::Dictionary e, plume::Vector2 p) {
    if (!draw_canvas) return;
    static const plume::HashedKey HP("hp"), MAX_HP("max_hp"), RADIUS("radius");
    const double ratio = ratio_of(e.get(HP, 0.0).as_float(), e.get(MAX_HP, 0.0).as_float());
    const float radius = float(e.get(RADIUS, 18.0).as_float(18.0));
    // The bar is 110 wide, so 55 to the left centres it on p, and it rises with the boss's radius:
    // the default 18 puts its top 44 above p.
    const Vector2 corner(p.x - 55, p.y - (radius + 26));
    draw_canvas->draw_rect(plume::Rect2(corner, Vector2(110, 8)), hex("#26181c"), true);
    draw_canvas->draw_rect(plume::Rect2(corner, Vector2(float(110 * ratio), 8)), hex("#e66470"), true);
}

// Builds the saucer from back to front: glow, hull layers, rim, lights, then the shine on the
// dome. Each part is placed through `at`, so all of them bob and scale as one, and `phase` keeps
// two saucers from moving in step.
void RuntimeRender::draw_ufo_saucer(plume::Vector2 center, double scale, plume::Color tint, double phase) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = float(scale);
    const Vector2 c = center + Vector2(0.0f, float(2.2 * scale * std::sin(2.6 * t + phase)));
    auto at = [&](float x, float y) { return c + Vector2(x, y) * s; };
    // The glow has its own colour, so the tint's alpha is multiplied in by hand; without it the
    // glow would stay when the saucer fades.
    draw_oval(at(0, 12), Vector2(68, 24) * s, Color(0.2, 0.8, 0.66, 0.08f * tint.a));
    draw_oval(at(0, 5), Vector2(62, 22) * s, tinted("#263338", tint));
    draw_oval(at(0, 0), Vector2(56, 17) * s, tinted("#66777a", tint));
    draw_oval(at(0, -7), Vector2(27, 14) * s, tinted("#66d9c0", tint));
    // With y pointing down, angles from 0.15 to just under half a turn trace the lower rim,
    // stopping short of both tips.
    canvas.draw_arc(c, 58 * s, 0.15f, float(plume::PI - 0.15), 28, tinted("#9eb3b3", tint), std::max(1.0f, 2 * s));
    const Color light = tinted("#8af0c8", tint);
    // Seven lights from x -42 to 42 in steps of 14. The 0.9 offset per light makes the glow run
    // along the row, each between 0.4 and full strength.
    for (int i = 0; i < 7; ++i) {
        const float wave = float(0.7 + 0.3 * std::sin(6 * t + phase + 0.9 * i));
        canvas.draw_circle(at(float((i - 3) * 14), 11), 3 * s, Color(light, light.a * wave));
    }
    canvas.draw_circle(at(0, -7), 5.5f * s, Color(0.78, 1.0, 0.92, 0.2f * tint.a));
}

// The beam is drawn first so that the saucer covers its near end, and the bar and name come last.
// A state other than "charging" or "firing" draws no beam.
void RuntimeRender::draw_ufo_boss(plume::Vector2 p, plume::Dictionary e, plume::Color tint) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const std::string state = e.get("beam_state", "idle").as_string();
    if (state == "charging" || state == "firing") {
        const bool firing = state == "firing";
        const Vector2 target = e.get("beam_target", p + Vector2(0, 120)).as_vector2(p + Vector2(0, 120));
        const Vector2 along = target - p;
        // Unit vector across the beam, used to widen its far end. A target almost on top of p
        // gives no usable direction, so a sideways one is used instead.
        const Vector2 n = along.length() < 0.01f ? Vector2(1, 0) : Vector2(-along.y, along.x).normalized();
        const float w = firing ? 72.0f : 58.0f;
        // Firing holds a steady strength; charging pulses between 0.08 and 0.13, resting at the
        // low value for half of each cycle because the negative part of the sine is cut off.
        const float alpha = firing ? 0.24f : float(0.08 + 0.05 * std::max(0.0, std::sin(15 * t)));
        const Vector2 near_left = p + Vector2(-20, 12), near_right = p + Vector2(20, 12);
        // For a target straight below, n points left, so far_a is the right corner and the outline
        // is sound. For one straight above, n points right, far_a becomes the left corner and the
        // two sides would cross, so the corners are swapped.
        Vector2 far_a = target - n * w, far_b = target + n * w;
        // Whatever way the beam points, its outline must not cross itself.
        if (segments_cross(near_right, far_a, far_b, near_left)) std::swap(far_a, far_b);
        canvas.draw_colored_polygon({near_left, near_right, far_a, far_b}, Color(0.43, 0.96, 0.75, alpha));
        canvas.draw_circle(target, w, Color(0.43, 0.96, 0.75, alpha * 0.55f));
        ring(canvas, target, w, 32, Color(0.65, 1.0, 0.86, firing ? 0.75 : 0.48), 2.0f);
        if (!firing) {
            const Vector2 corner(target.x - 55, target.y - 82);
            // The charge bar fills as beam_timer runs down from 1.35: at 0.675 it is half full, 55
            // of 110. A record without the timer shows a full bar.
            const double filled = std::clamp(1.0 - e.get("beam_timer", 0.0).as_float() / 1.35, 0.0, 1.0);
            canvas.draw_rect(plume::Rect2(corner, Vector2(110, 6)), hex("#1d2c2d"), true);
            canvas.draw_rect(plume::Rect2(corner, Vector2(float(110 * filled), 6)), hex("#8df0c8"), true);
        }
    }
    draw_ufo_saucer(p, 1.0, tint, e.get("phase", 0.0).as_float());
    draw_boss_bar(e, p);
    centred_text(canvas, p, 105, 82, 210, "UNAUTHORIZED UFO", 12, hex("#a8f1d7"));
}

// ability_state picks the pose offsets, the held item and the captions. A state with no branch
// here gets an empty pose, and just "normal" passes true for the flag after the phase.
void RuntimeRender::draw_property_manager_q(plume::Vector2 p, plume::Dictionary e, const std::string& facing,
                                            plume::Color tint) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const std::string state = e.get("ability_state", "normal").as_string();
    const bool laugh = state == "laugh";
    // The laugh's shake, up to 2 units either way. It moves the whole figure and is also given to
    // the head, face and overlay, so these shift relative to the body; the aura and captions stay
    // still.
    const float b = laugh ? float(2 * std::sin(18 * t)) : 0.0f;

    plume::Dictionary pose, items;
    if (state == "calling") {
        pose = {{"right_arm", Vector2(1, -13)}, {"right_hand", Vector2(1, -14)}, {"item_right", Vector2(1, -14)},
                {"head", Vector2(0, -1)},       {"face", Vector2(0, -1)},        {"front_overlay", Vector2(0, -1)}};
        items = {{"item_right", "item_phone_right"}};
    } else if (laugh) {
        pose = {{"left_arm", Vector2(-3, -5)},   {"left_hand", Vector2(-3, -5)}, {"right_arm", Vector2(3, -5)},
                {"right_hand", Vector2(3, -5)},  {"head", Vector2(0, b)},        {"face", Vector2(0, b)},
                {"front_overlay", Vector2(0, b)}};
    } else if (state == "insult") {
        pose = {{"left_arm", Vector2(-4, -3)}, {"left_hand", Vector2(-4, -3)}};
    }

    if (laugh) centred_text(canvas, p, 48, 84, 96, "HA! HA!", 13, hex("#f3d97c"));
    const Vector2 aura = p + Vector2(0, 24);
    canvas.draw_circle(aura, 48, Color(0.95, 0.72, 0.24, 0.06));
    ring(canvas, aura, 48, 36, Color(0.95, 0.72, 0.24, 0.18), 2.0f);
    draw_modular_humanoid_pose(p + Vector2(0, b), "property_manager_q", facing, 1.25 * e.get("phase", 0.0).as_float(),
                               state == "normal", 2.35, tint, true, items, pose);
    centred_text(canvas, p, 92, 68, 184, "PROPERTY MANAGER Q", 12, hex("#f0cf76"));
    if (state == "calling") {
        const Vector2 corner(p.x - 60, p.y - 88);
        // Fills as state_timer falls from 3.2 to 0: with 0.8 left it is three quarters full, 90 of
        // 120.
        const double filled = std::clamp(1.0 - e.get("state_timer", 0.0).as_float() / 3.2, 0.0, 1.0);
        canvas.draw_rect(plume::Rect2(corner, Vector2(120, 7)), hex("#1c2427"), true);
        canvas.draw_rect(plume::Rect2(corner, Vector2(float(120 * filled), 7)), hex("#efcc64"), true);
        centred_text(canvas, p, 96, 104, 192, "CALLING MANAGER // INTERRUPT", 10, hex("#f5e6a3"));
    } else if (state == "insult") {
        centred_text(canvas, p, 130, 105, 260, e.get("insult_text", "").as_string(), 11, hex("#ffe1a0"));
    }
}

void RuntimeRender::draw_qs_assistant(plume::Vector2 p, plume::Dictionary e, const std::string& facing,
                                      plume::Color tint) {
    if (!draw_canvas) return;
    // Hugging changes the pose, turns off the flag that follows the phase, and adds the hearts and
    // caption below.
    const bool hugging = e.get("hugging", false).booleanize();
    plume::Dictionary pose;
    if (hugging)
        pose = {{"left_arm", Vector2(-3, -2)},  {"right_arm", Vector2(3, -2)},   {"left_hand", Vector2(-2, -2)},
                {"right_hand", Vector2(2, -2)}, {"torso", Vector2(0, 3)},        {"head", Vector2(0, 3)},
                {"face", Vector2(0, 3)},        {"front_overlay", Vector2(0, 3)}};
    draw_modular_humanoid_pose(p, "qs_assistant", facing, 1.4 * e.get("phase", 0.0).as_float(), !hugging, 1.02, tint,
                               true, plume::Dictionary(), pose);
    if (!hugging) return;
    // Four hearts start a quarter turn apart. The height runs on 1.3 times the angle, so they
    // weave around the assistant instead of following one fixed oval, staying between 12 and 40
    // above p.
    for (int k = 0; k < 4; ++k) {
        const double a = 1.7 * t + k * plume::PI / 2;
        draw_pixel_heart(p + Vector2(float(30 * std::cos(a)), float(-26 + 14 * std::sin(1.3 * a))),
                         0.72 + 0.08 * std::sin(4 * t + k));
    }
    centred_text(*draw_canvas, p, 55, 58, 110, "MANAGEMENT SUPPORT", 9, hex("#f2a4ba"));
}

// Two circles form the lobes and a triangle the point. At scale 1 the heart is 16 wide and reaches
// from 6 above the centre to 10 below.
void RuntimeRender::draw_pixel_heart(plume::Vector2 center, double scale) {
    if (!draw_canvas) return;
    const float s = float(scale);
    const Color pink = hex("#ef6f91");
    draw_canvas->draw_circle(center + Vector2(-4, -2) * s, 4 * s, pink);
    draw_canvas->draw_circle(center + Vector2(4, -2) * s, 4 * s, pink);
    draw_canvas->draw_colored_polygon(
        {center + Vector2(-8, -1) * s, center + Vector2(8, -1) * s, center + Vector2(0, 10) * s}, pink);
}

// Takes one enemy record into the pair's totals and ignores kinds other than the two. Values are
// assigned, not summed, so with two records of the same kind the later one counts.
void RuntimeRender::ManagerHealth::add(const plume::Dictionary& e) {
    // The kind is looked at first and in place: most of a crowd is neither.
    static const plume::HashedKey kType("type"), kHp("hp"), kMaxHp("max_hp");
    const plume::Variant* type = e.find(kType);
    if (type == nullptr) return;
    // `kind` holds the converted text when the type isn't stored as a string; it is declared on
    // its own so that it outlives the reference `k`.
    const std::string kind = type->is_string() ? std::string() : type->as_string();
    const std::string& k = type->is_string() ? type->str() : kind;
    const bool manager = k == "property_manager_q";
    if (!manager && k != "qs_assistant") return;
    // Health below zero is held at zero, so an overkill on one of the pair isn't stored as a
    // negative amount.
    const double hp = std::max(0.0, e.get(kHp, 0.0).as_float());
    const double max_hp = e.get(kMaxHp, 0.0).as_float();
    if (manager) {
        manager_hp = hp, manager_max = max_hp, found = true;
    } else {
        assistant_hp = hp, assistant_max = max_hp, found = true;
    }
}

// Worked out afresh from the enemies in the current room on each call, with
// property_manager_shared_max handed to the maximum's calculation. `found` is false when neither
// of the pair is there, and the HUD then draws nothing.
plume::Dictionary RuntimeRender::get_property_manager_shared_health() {
    ManagerHealth health;
    for (const plume::Variant& v : enemies.items())
        if (v.is_dictionary() && in_current_room(v.dict())) health.add(v.dict());
    return plume::Dictionary{
        {"found", health.found}, {"hp", health.hp()}, {"max", health.max(property_manager_shared_max)}};
}

void RuntimeRender::draw_property_manager_boss_hud() {
    if (!draw_canvas) return;
    const plume::Dictionary health = get_property_manager_shared_health();
    if (!health.get("found", false).booleanize()) return;
    draw_property_manager_bar(health.get("hp", 0.0).as_float(), health.get("max", 0.0).as_float());
}

void RuntimeRender::draw_property_manager_bar(double hp, double max) {
    if (!draw_canvas || !(max > 0.0)) return;
    plume::Canvas& canvas = *draw_canvas;
    const double ratio = ratio_of(hp, max);
    // The rectangle is recorded past the early return, so a bar that isn't drawn claims no space.
    // It matches the background drawn next; move or resize both together.
    top_panels.push_back(plume::Rect2(360, 109, 560, 35));
    canvas.draw_rect(plume::Rect2(360, 109, 560, 35), Color(0.055, 0.035, 0.04, 0.94), true);
    // The fill leaves 4 units at each side of the 560 wide panel, hence 552; half health draws
    // 276. The outline follows so that it stays visible over the fill.
    canvas.draw_rect(plume::Rect2(364, 129, float(552 * ratio), 10), hex("#d85f6a"), true);
    canvas.draw_rect(plume::Rect2(364, 129, 552, 10), hex("#8c4d54"), false, 1.0f);
    canvas.draw_string({370, 125}, "PROPERTY MANAGER Q // ASSISTANT SUPPORT", 12, hex("#f0dc84"),
                       plume::TextAlign::CENTER, 540, 540);
}

void RuntimeRender::draw_golf_cart(plume::Dictionary c) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const Vector2 pos = c.get("pos", Vector2()).as_vector2();
    const float vx = c.get("vel", Vector2()).as_vector2().x;
    // Direction of travel from the sideways speed: 1 right, -1 left, 0 at rest. It mirrors the
    // headlight, which runs from 34 to 51 units out on the leading side.
    const float d = vx > 0 ? 1.0f : (vx < 0 ? -1.0f : 0.0f);
    canvas.draw_rect(plume::Rect2(pos + Vector2(-34, -16), Vector2(68, 30)), hex("#d7df70"), true);
    canvas.draw_rect(plume::Rect2(pos + Vector2(-20, -34), Vector2(38, 22)), hex("#303a3e"), false, 5.0f);
    canvas.draw_circle(pos + Vector2(-22, 17), 8, hex("#111517"));
    canvas.draw_circle(pos + Vector2(23, 17), 8, hex("#111517"));
    canvas.draw_string({pos.x - 34, pos.y + 9}, "CORVANE", 15, hex("#1b2225"), plume::TextAlign::CENTER, 68, 64);
    // A cart at rest has no front, so it shows no headlight.
    if (d != 0.0f) canvas.draw_line(pos + Vector2(34 * d, 0), pos + Vector2(51 * d, 0), hex("#f0efad"), 4.0f);
}

}  // namespace marrowby
