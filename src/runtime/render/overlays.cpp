// The procedural overlays of seven officer looks, drawn over the figure's parts, and the short item
// names. Offsets and sizes are in units of the figure's scale from its centre; colours take the
// figure's tint (the vell eyes and the cyborg's human eye keep their own colour).
#include <algorithm>
#include <string_view>
#include <cmath>
#include <vector>

#include "plume/canvas.hpp"
#include "runtime/runtime.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

// "#rrggbb" worked out at compile time where the text is a literal.
constexpr float hex_digit(char c) { return float(c >= 'a' ? c - 'a' + 10 : (c >= 'A' ? c - 'A' + 10 : c - '0')); }
// Takes exactly seven characters and gives the default colour for any other length. The digits
// themselves are not checked. In "#9e2733" the red pair 9e is 9 * 16 + 14 = 158, and 158 / 255 is
// about 0.62.
constexpr Color hex_colour(std::string_view hex) {
    auto byte = [&](size_t i) { return (hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1])) / 255.0f; };
    return hex.size() == 7 ? Color(byte(1), byte(3), byte(5), 1.0f) : Color();
}

// One overlay's drawing context: points from the centre in scale units, tinted colours.
struct Pen {
    // Held by reference, so a pen must not outlive the canvas. The draw methods below make one on
    // the stack for each call, after testing draw_canvas.
    plume::Canvas& canvas;
    Vector2 center;
    float s;
    Color tint;

    // Turns an offset in scale units into a canvas position. With the centre at (100, 200) and s
    // at 1.5, the offset (10, -22) lands on (115, 167). Negative y is up.
    Vector2 at(float x, float y) const { return center + Vector2(x, y) * s; }
    Vector2 at(Vector2 base, float x, float y) const { return at(base.x + x, base.y + y); }
    Color col(std::string_view hex) const { return tinted(hex_colour(hex)); }
    // Multiplies the three colour channels by the tint but takes the alpha from the tint alone, so
    // an alpha in the given colour is dropped. A tint with alpha 0.5 fades the whole overlay
    // evenly.
    Color tinted(Color c) const { return Color(c.r * tint.r, c.g * tint.g, c.b * tint.b, tint.a); }
    // Lines keep at least one pixel, so thin details do not vanish on small figures: 1.2 at scale
    // 0.5 would be 0.6 and becomes 1.
    float width(float w) const { return std::max(1.0f, w * s); }

    // Builds the ellipse as a polygon, because the two radii may differ. Centre and radii are in
    // scale units, while the colour is used as given, so callers pass it through col or tinted
    // first.
    void oval(Vector2 c, float rx, float ry, Color color) const {
        std::vector<Vector2> pts;
        pts.reserve(24);
        // A point every 15 degrees. The last lies at 345, so the starting point is not repeated.
        for (int i = 0; i < 24; ++i) {
            const double a = i * 2.0 * M_PI / 24.0;
            pts.push_back(at(c.x + rx * float(std::cos(a)), c.y + ry * float(std::sin(a))));
        }
        canvas.draw_colored_polygon(pts, color);
    }
    void circle(Vector2 c, float r, Color color) const { canvas.draw_circle(at(c.x, c.y), r * s, color); }
    // x and y are the top left corner, unlike oval and circle, which take the centre. Mirroring a
    // rectangle therefore means moving its corner by its width as well.
    void rect(float x, float y, float w, float h, Color color) const {
        const Vector2 p = at(x, y);
        canvas.draw_rect(plume::Rect2(p.x, p.y, w * s, h * s), color);
    }
    void line(Vector2 a, Vector2 b, Color color, float w = 1.2f) const {
        canvas.draw_line(at(a.x, a.y), at(b.x, b.y), color, width(w));
    }
    // The points are joined in the order given, so they have to follow the outline around the
    // shape.
    void poly(std::initializer_list<Vector2> local, Color color) const {
        std::vector<Vector2> pts;
        for (Vector2 p : local) pts.push_back(at(p.x, p.y));
        canvas.draw_colored_polygon(pts, color);
    }
};

Vector2 V(float x, float y) { return {x, y}; }

}  // namespace

// Draws the eyes in one of three states: hit, alert or a slow idle pulse. Seen from behind there
// is nothing to draw.
void RuntimeRender::draw_vell_eye_glow(plume::Vector2 center, const std::string& direction, double scale,
                                       plume::Color tint) {
    if (!draw_canvas || direction == "back") return;
    // Only the figure being played reacts. Others, such as one on a menu card, stay idle: the game
    // screen must be up, vell selected, and this figure within 8 units of the player's position.
    const bool live = screen == "game" && save_data.get("selected_skin", "").as_string() == "vell" &&
                      center.distance_to(player_pos) <= 8.0;
    std::string state = "idle";
    // Being hurt is tested before a nearby enemy, so the red of a hit shows even in the middle of
    // a fight.
    if (live && player_hurt_flash > 0.0) state = "hit";
    else if (live && vell_enemy_is_nearby()) state = "alert";
    Color colour;
    // These are opacities for the halo and the core, not radii; the radii are fixed in the loop
    // below.
    double outer, core;
    if (state == "hit") colour = Color::from_hex("#ff3b35"), outer = 0.48, core = 1.0;
    else if (state == "alert") colour = Color::from_hex("#a95cff"), outer = 0.34, core = 0.98;
    else {
        // w swings between 0 and 1, which moves the halo between 0.15 and 0.28 and the core
        // between 0.78 and 0.96.
        const double w = 0.5 + 0.5 * std::sin(1.65 * t);
        colour = Color::from_hex("#62ef76"), outer = 0.15 + 0.13 * w, core = 0.78 + 0.18 * w;
    }
    std::vector<Vector2> eyes;
    // The front view has two eyes and a side view has one, on the side the figure faces. Any
    // direction other than front, right or back is drawn as left.
    if (direction == "front") eyes = {V(-5, -11), V(5, -11)};
    else if (direction == "right") eyes = {V(5, -10.5)};
    else eyes = {V(-5, -10.5)};
    Pen pen{*draw_canvas, center, float(scale), tint};
    // Only the tint's alpha is used: the eyes fade with the figure but are not darkened by it.
    const float a = tint.a;
    for (Vector2 e : eyes) {
        pen.circle(e, 3.4f, Color(colour, float(outer) * a));
        pen.circle(e, 1.75f, Color(colour, float(core) * a));
        // The bright centre is drawn last, over halo and core. Its radius stays at 0.75 pixels or
        // more so it can be seen on small figures, and its opacity is capped because a hit gives
        // 1.0 + 0.08.
        draw_canvas->draw_circle(pen.at(e.x, e.y), std::max(0.75f, 0.75f * float(scale)),
                                 Color(0.92f, 1.0f, 0.94f, std::min(1.0f, float(core) + 0.08f) * a));
    }
}

// The armour looks the same from each side except for the dark slit across the helmet, which is
// left out from behind.
void RuntimeRender::draw_knight_larper_armor(plume::Vector2 center, const std::string& direction, double scale,
                                             plume::Color tint) {
    if (!draw_canvas) return;
    Pen pen{*draw_canvas, center, float(scale), tint};
    const Color foam = pen.col("#9ca6a9"), dark = pen.col("#30383b"), red = pen.col("#9e2733"),
                gold = pen.col("#d7c36e");
    const Vector2 h(0, -22);
    // With y pointing down, the angles from pi to two pi trace the upper half of the circle, over
    // the head. This goes straight to the canvas, so the radius has to be scaled by hand.
    draw_canvas->draw_arc(pen.at(h.x, h.y), 11.5f * pen.s, float(M_PI), float(2 * M_PI), 16, foam, pen.width(5));
    pen.rect(h.x - 12, h.y - 3, 24, 5, foam);
    if (direction != "back") pen.line(V(h.x - 8, h.y - 1), V(h.x + 8, h.y - 1), dark);
    pen.oval(V(-13, -4), 6, 4.2f, foam);
    pen.oval(V(13, -4), 6, 4.2f, foam);
    pen.poly({V(-8, -8), V(8, -8), V(10, 13), V(0, 18), V(-10, 13)}, red);
    // The two straps cross at (0, 3.5), which the gold disc drawn after them covers.
    pen.line(V(-5, -6), V(5, 13), dark, 2);
    pen.line(V(5, -6), V(-5, 13), dark, 2);
    pen.circle(V(0, 1), 3, gold);
    // Text size is a whole number and at least 6. Scale 1.35 gives 9, while scale 0.8 would give 5
    // and is raised to 6. The box is 10 units wide from -5, so the word is centred on the chest.
    const int size = std::max(6, int(7 * scale));
    draw_canvas->draw_string(pen.at(-5, 4), "CORVANE", size, dark, plume::TextAlign::CENTER, 10 * pen.s);
}

// Draws a whole head over the figure's own, with the face chosen by direction. The collar goes
// first, so the head overlaps its upper edge.
void RuntimeRender::draw_alien_officer_head(plume::Vector2 center, const std::string& direction, double scale,
                                            plume::Color tint) {
    if (!draw_canvas) return;
    Pen pen{*draw_canvas, center, float(scale), tint};
    const Color skin = pen.col("#7fce72"), eyes = pen.col("#101820"), antenna = pen.col("#9bea82"),
                uniform = pen.col("#344d57");
    const Vector2 h(0, -20.5f);
    pen.rect(-5, -12, 10, 8, uniform);
    pen.oval(h, 13.5f, 12, skin);
    // One pass per antenna, mirrored by the sign. For -1 the stalk runs from (-5, -28.5) to (-8,
    // -36.5), with the tip's dot at its end.
    for (float side : {-1.0f, 1.0f}) {
        pen.line(V(h.x + 5 * side, h.y - 8), V(h.x + 8 * side, h.y - 16), antenna);
        pen.circle(V(h.x + 8 * side, h.y - 16), 2.4f, antenna);
    }
    if (direction == "back") {
        pen.line(V(h.x - 7, h.y + 8), V(h.x + 7, h.y + 8), uniform);
    } else if (direction == "front") {
        pen.oval(V(h.x - 5, h.y + 1), 3.2f, 5.9f, eyes);
        pen.oval(V(h.x + 5, h.y + 1), 3.2f, 5.9f, eyes);
        pen.line(V(h.x - 3, h.y + 8), V(h.x + 3, h.y + 8), eyes);
    } else {
        // Here the sign is +1 for left, because the offsets below are written for a face turned
        // left. The cyborg overlay uses the opposite sign, so lines cannot be copied between them
        // unchanged.
        const float m = direction == "left" ? 1.0f : -1.0f;
        pen.oval(V(h.x - 5.2f * m, h.y + 1), 3.6f, 5.8f, eyes);
        pen.line(V(h.x - 6 * m, h.y + 8), V(h.x - 2 * m, h.y + 8), eyes);
    }
}

void RuntimeRender::draw_hazmat_officer_mask(plume::Vector2 center, const std::string& direction, double scale,
                                             plume::Color tint) {
    if (!draw_canvas) return;
    Pen pen{*draw_canvas, center, float(scale), tint};
    const Color suit = pen.col("#d6d23c"), dark = pen.col("#252b2c"), glass = pen.col("#8fc9bd");
    const Vector2 h(0, -20);
    pen.oval(h, 12.8f, 14, suit);
    // Angles just inside 0 and pi trace the lower half of the circle, which makes the seam under
    // the chin.
    draw_canvas->draw_arc(pen.at(h.x, h.y), 12 * pen.s, float(0.05 * M_PI), float(0.95 * M_PI), 12, dark, pen.width(2));
    // The back view has its own panel and straps, and returns before the visor and filters are
    // drawn.
    if (direction == "back") {
        pen.rect(h.x - 8, h.y + 1, 16, 7, dark);
        pen.line(V(h.x - 8, h.y + 10), V(-9, -7), dark);
        pen.line(V(h.x + 8, h.y + 10), V(9, -7), dark);
        return;
    }
    // The visor and filters move 2 units towards the side the figure faces. The straps further
    // down still start from h, so they stay in place.
    const Vector2 v = direction == "left" ? V(h.x - 2, h.y) : (direction == "right" ? V(h.x + 2, h.y) : h);
    // The dark oval goes under a smaller glass one, which leaves a rim of 1.7 units at the sides
    // and 1.5 above and below.
    pen.oval(V(v.x, v.y - 2), 7.6f, 5.3f, dark);
    pen.oval(V(v.x, v.y - 2), 5.9f, 3.8f, glass);
    pen.rect(v.x - 5, v.y + 3, 10, 7, dark);
    pen.circle(V(v.x - 6, v.y + 7), 3, dark);
    pen.circle(V(v.x + 6, v.y + 7), 3, dark);
    pen.line(V(h.x - 9, h.y + 10), V(-8, -7), dark);
    pen.line(V(h.x + 9, h.y + 10), V(8, -7), dark);
}

// Dome, brim and top knob are the same from each side. Only the badge depends on direction:
// missing from behind, and moved 2.2 units towards the facing side.
void RuntimeRender::draw_british_constable_helmet(plume::Vector2 center, const std::string& direction, double scale,
                                                  plume::Color tint) {
    if (!draw_canvas) return;
    Pen pen{*draw_canvas, center, float(scale), tint};
    const Color navy = pen.col("#111d30"), trim = pen.col("#263a59"), silver = pen.col("#c7d4dc");
    const Vector2 m(0, -28);
    pen.oval(m, 9.6f, 10.5f, navy);
    pen.rect(m.x - 10.8f, m.y + 4.2f, 21.6f, 3, trim);
    pen.oval(V(m.x, m.y - 10.4f), 3, 4.2f, navy);
    if (direction == "back") return;
    const float b = direction == "left" ? -2.2f : (direction == "right" ? 2.2f : 0.0f);
    pen.circle(V(m.x + b, m.y - 1), 2.1f, silver);
    pen.line(V(m.x + b, m.y - 3.4f), V(m.x + b, m.y + 1.6f), navy);
}

// Chest and limbs keep the same offsets in each direction; only the head follows the facing. The
// limbs come first, so the head and its cables lie over them.
void RuntimeRender::draw_cyborg_officer_armor(plume::Vector2 center, const std::string& direction, double scale,
                                              plume::Color tint) {
    if (!draw_canvas) return;
    Pen pen{*draw_canvas, center, float(scale), tint};
    const Color steel = pen.col("#8f9ba1"), dark = pen.col("#1b252b"), glow = pen.col("#75e7ff"),
                skin = pen.col("#c49b7c"), warning = pen.col("#ff5b5b");
    // chest and core
    pen.poly({V(-12, -9), V(9, -9), V(12, 8), V(-10, 9)}, dark);
    pen.line(V(-9, -6), V(8, -6), steel);
    pen.rect(-5, -3, 10, 7, pen.col("#26363d"));
    pen.circle(V(0, 0.5f), 2.8f, glow);
    pen.circle(V(0, 0.5f), 1.1f, warning);
    // the mechanical right side
    pen.oval(V(13, -4), 6.5f, 4.5f, steel);
    pen.circle(V(16, 7), 3.3f, dark);
    pen.line(V(15, 10), V(17, 19), steel, 3);
    pen.circle(V(17, 20), 2.6f, glow);
    pen.rect(6, 15, 9, 14, steel);
    pen.line(V(8, 17), V(13, 26), dark);
    const Vector2 h(0, -20.5f);
    if (direction == "back") {
        pen.oval(h, 10.5f, 11.5f, dark);
        pen.rect(h.x, h.y - 9, 9, 18, steel);
        pen.circle(V(h.x + 5, h.y + 1), 2, glow);
        pen.line(V(h.x - 5, h.y + 8), V(h.x + 5, h.y + 8), steel);
        return;
    }
    // The front view shares +1 with the right view, so its steel half is on the right of the
    // canvas.
    const float m = direction == "left" ? -1.0f : 1.0f;
    pen.oval(h, 10.8f, 11.8f, skin);
    // The corner is chosen by side instead of multiplied by m, because a rectangle grows
    // rightwards from it. Left covers -10.5 to 0 from the head's centre, the others 0 to 10.5.
    pen.rect(m < 0 ? h.x - 10.5f : h.x, h.y - 10.2f, 10.5f, 20, steel);
    pen.line(V(h.x + 0.5f * m, h.y - 8), V(h.x + 0.5f * m, h.y + 8), dark);
    pen.rect(m < 0 ? h.x - 9 : h.x + 2, h.y - 3.2f, 7, 3, glow);
    pen.circle(V(h.x + 8.3f * m, h.y - 1.7f), 2.4f, dark);
    pen.circle(V(h.x + 8.3f * m, h.y - 1.7f), 1.2f, warning);
    if (direction == "front") {
        // The human eye exists only in the front view, on the skin half. It bypasses the pen's
        // colours, so its radius is scaled here by hand.
        draw_canvas->draw_circle(pen.at(h.x - 4, h.y - 1), 1.4f * pen.s, Color::from_hex("#30251f"));
        pen.line(V(h.x - 5, h.y + 6), V(h.x - 1, h.y + 6), dark);
    }
    pen.line(V(h.x - 5, h.y + 11), V(-3, -9), glow);
    pen.line(V(h.x + 5, h.y + 11), V(3, -9), steel);
}

// The body parts, head and ears are shared by each direction. The back view stops there, and the
// others add the jaw, teeth and eyes.
void RuntimeRender::draw_violet_animatronic_shell(plume::Vector2 center, const std::string& direction, double scale,
                                                  plume::Color tint) {
    if (!draw_canvas) return;
    Pen pen{*draw_canvas, center, float(scale), tint};
    const Color purple = pen.col("#4b245c"), dark = pen.col("#211526"), metal = pen.col("#9ba1a6"),
                amber = pen.col("#f0b84f"), teeth = pen.col("#ddd7bd");
    // body
    pen.oval(V(-12, -4), 5.4f, 4, purple);
    pen.oval(V(12, -4), 5.4f, 4, purple);
    pen.line(V(0, -7), V(0, 7), dark);
    pen.rect(-5, 0.5f, 10, 5, dark);
    pen.circle(V(-2.2f, 3), 1.2f, amber);
    pen.circle(V(2.2f, 3), 1.2f, metal);
    pen.line(V(-3.2f, -11), V(3.2f, -11), metal);
    pen.circle(V(-15, 8), 2.7f, metal);
    pen.circle(V(15, 8), 2.7f, metal);
    // head and ears, the right one broken to its frame
    const Vector2 h(0, -19);
    pen.oval(h, 11.8f, 11, purple);
    pen.line(V(h.x, h.y - 9), V(h.x, h.y + 7), dark);
    // Gives the ears at least 2 pixels, where line alone would allow 1. Line multiplies by the
    // scale again, hence the division: at scale 0.3, 1.5 is raised to 2, passed as about 6.7 and
    // drawn as 2. The scale must not be zero.
    const float ear = std::max(2.0f, 5 * pen.s) / pen.s;
    pen.line(V(h.x - 6.2f, h.y - 8), V(h.x - 8, h.y - 22), purple, ear);
    pen.line(V(h.x + 6, h.y - 8), V(h.x + 7, h.y - 16), purple, ear);
    pen.line(V(h.x + 7, h.y - 16), V(h.x + 11, h.y - 19), metal, 2);
    if (direction == "back") return;
    pen.rect(h.x - 8, h.y + 4.2f, 16, 6.2f, dark);
    pen.line(V(h.x - 7, h.y + 4.2f), V(h.x + 7, h.y + 4.2f), metal);
    // Each x is a tooth's centre; taking off 0.7, half the width, gives the corner that rect
    // needs.
    for (float x : {-4.5f, -1.5f, 1.5f, 4.5f}) pen.rect(h.x + x - 0.7f, h.y + 5, 1.4f, 2.3f, teeth);
    if (direction == "front") {
        pen.oval(V(h.x - 4.4f, h.y - 1), 2.5f, 3.1f, amber);
        pen.oval(V(h.x + 4.4f, h.y - 1), 2.5f, 3.1f, amber);
        pen.rect(h.x - 1.1f, h.y - 0.6f, 2.2f, 5, metal);
    } else if (direction == "left") {
        pen.oval(V(h.x - 4.8f, h.y - 1), 2.7f, 3.2f, amber);
        pen.rect(h.x - 9, h.y - 5, 3.2f, 8, metal);
    } else {
        pen.oval(V(h.x + 4.8f, h.y - 1), 2.7f, 3.2f, amber);
        pen.rect(h.x + 5.8f, h.y - 5, 3.2f, 8, metal);
    }
}

// Gives the name to show for an item: "EMPTY" for an empty id, and the id itself when the shop row
// has no name.
std::string RuntimeRender::item_short_name(const std::string& item_id) {
    if (item_id.empty()) return "EMPTY";
    const plume::Dictionary row = get_shop_item(item_id);
    std::string name = row.has("name") ? row.get("name", "").as_string() : item_id;
    // Applied from top to bottom, each entry to the result of the one before. "USED DUTY RUBBER
    // BULLET PISTOL" first loses its prefix and then becomes "RUBBER PISTOL". Matching is
    // case-sensitive and works anywhere in the name.
    static const std::pair<const char*, const char*> SHORTER[] = {
        {"USED DUTY ", ""},
        {"UNREGISTERED-ISH ", ""},
        {"BREAKROOM ", ""},
        {"12GA CONTRACT TERMINATOR", "SHOTGUN"},
        {"RUBBER BULLET PISTOL", "RUBBER PISTOL"},
        {"CONFISCATED ALIEN BLASTER", "ALIEN BLASTER"},
        {"EXPERIMENTAL RAIL GUN", "RAIL GUN"},
        {"INCIDENT DYNAMITE", "DYNAMITE"},
        {"TACTICAL GRENADE", "GRENADE"},
    };
    for (const auto& [from, to] : SHORTER) {
        const std::string f = from, r = to;
        // The search goes on behind the inserted text, so a replacement is not scanned again and
        // the loop ends even if it contained the text searched for.
        for (size_t at = name.find(f); at != std::string::npos; at = name.find(f, at + r.size()))
            name.replace(at, f.size(), r);
    }
    return name;
}

}  // namespace marrowby
