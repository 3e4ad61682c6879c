// Props of the expedition maps: tomb furniture, wreck salvage, moon rock and alien growth, drawn in
// the house pixel style (dark outline, drop shadow, light top edge) so the themed rooms sit beside
// the patrol maps.
#include <algorithm>
#include <cmath>

#include "paint.hpp"

namespace forge {
namespace {

const Rgba INK = INK_OUTLINE;
// Alpha 90 tints what is already on the layer; on an empty pixel Raster::put stores the colour
// with that alpha, so the layer keeps a see-through shadow.
const Rgba DROP{0x08, 0x0a, 0x10, 90};

struct Px {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

// Logical units to art pixels, halves rounding away from zero: 5 becomes 2.5, then 3.
int art(double v) { return int(std::lround(v / 2.0)); }

// Edges are rounded, not sizes, so two items that touch still share an edge. A polygon's points
// are not looked at; its x, y, w and h are used.
Px px_of(const Item& it) {
    if (it.shape == Shape::Circle) return {art(it.cx - it.r), art(it.cy - it.r), art(it.cx + it.r), art(it.cy + it.r)};
    return {art(it.x), art(it.y), art(it.x + it.w), art(it.y + it.h)};
}

// Painted back to front: the body covers all of the shadow but a 2-pixel strip at right and
// bottom, and the outline goes last. In a box 3 high both edge bands fall on the same row and the
// dark one wins.
void slab(Raster& r, Px b, Rgba body) {
    r.rect(b.x0 + 2, b.y0 + 2, b.x1 + 2, b.y1 + 2, DROP);
    r.rect(b.x0, b.y0, b.x1, b.y1, body);
    r.rect(b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y0 + 2, shade(body, 1.22));
    r.rect(b.x0 + 1, b.y1 - 2, b.x1 - 1, b.y1 - 1, shade(body, 0.72));
    r.frame(b.x0, b.y0, b.x1, b.y1, INK);
}

void boulder(Raster& r, double cx, double cy, double rad, Rgba body, uint32_t seed) {
    r.ellipse(cx + 1.5, cy + 2, rad, rad * 0.85, DROP);
    r.ellipse(cx, cy, rad, rad * 0.85, INK);
    r.ellipse(cx, cy, rad - 1, rad * 0.85 - 1, body);
    r.ellipse(cx - rad * 0.3, cy - rad * 0.3, rad * 0.4, rad * 0.3, shade(body, 1.2));
    for (int i = 0; i < 5; ++i) {
        uint32_t h = hash3(i, 3, seed);
        // An angle of 0 to 6.27 radians and a distance of up to 0.594 of the radius. The distance
        // takes higher bits of the hash so that it does not follow the angle.
        double a = (h % 628) / 100.0, d = rad * 0.6 * ((h >> 9) % 100) / 100.0;
        r.circle(cx + std::cos(a) * d, cy + std::sin(a) * d, 1.0, shade(body, 0.75));
    }
}

// A gilded coffin seen from above: wide at the shoulders, a painted mask and banded wrappings.
void sarcophagus(Raster& p, Px b, Rgba gold) {
    slab(p, b, shade(gold, 0.7));
    const bool wide = b.w() >= b.h();
    const int len = wide ? b.w() : b.h(), thick = wide ? b.h() : b.w();
    // Maps lengthwise and crosswise offsets to x and y, so the artwork below is written once for
    // both orientations. A square box counts as wide.
    auto at = [&](int along, int across, int a2, int c2, Rgba c) {
        if (wide) p.rect(b.x0 + along, b.y0 + across, b.x0 + a2, b.y0 + c2, c);
        else p.rect(b.x0 + across, b.y0 + along, b.x0 + c2, b.y0 + a2, c);
    };
    at(2, 2, len - 2, thick - 2, gold);
    at(2, 2, len / 4, thick - 2, hex("#2f4f8f"));                      // the headdress
    at(3, thick / 3, len / 4 - 1, thick - thick / 3, hex("#e8c878"));  // the face
    // Bands start behind the headdress: with len 40 they sit at 13, 17 and so on up to 33.
    for (int s = len / 4 + 3; s < len - 3; s += 4) at(s, 2, s + 1, thick - 2, hex("#2f4f8f"));
    at(len / 2 - 2, thick / 2 - 1, len / 2 + 2, thick / 2 + 1, hex("#c83a2a"));  // the scarab
}

// A dark stone figure on a plinth: a head with two pointed ears toward the room.
void statue(Raster& p, Px b, Rgba stone) {
    slab(p, b, shade(stone, 0.85));
    const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = std::min(b.w(), b.h()) * 0.32;
    p.circle(cx, cy, r + 1, INK);
    p.circle(cx, cy, r, stone);
    // The ear tips are 1.6 r above the centre, about half the shorter side, so on a square plinth
    // they end near its top edge.
    p.polygon({{cx - r, cy - r * 0.4}, {cx - r * 0.6, cy - r * 1.6}, {cx - r * 0.2, cy - r * 0.6}}, stone);
    p.polygon({{cx + r, cy - r * 0.4}, {cx + r * 0.6, cy - r * 1.6}, {cx + r * 0.2, cy - r * 0.6}}, stone);
    p.rect(int(cx - r * 0.5), int(cy - 1), int(cx - r * 0.5) + 2, int(cy), hex("#e2b866"));
    p.rect(int(cx + r * 0.5) - 1, int(cy - 1), int(cx + r * 0.5) + 1, int(cy), hex("#e2b866"));
}

void brazier(Raster& p, Px b, Rgba bowl, uint32_t seed) {
    // The radius comes from the width alone; the height only places the centre.
    const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = b.w() / 2.0;
    p.ellipse(cx + 1.5, cy + 2, r, r * 0.9, DROP);
    p.circle(cx, cy, r, INK);
    p.circle(cx, cy, r - 1, shade(bowl, 0.6));
    p.circle(cx, cy, r - 2, hex("#3a2418"));
    for (int i = 0; i < 9; ++i) {
        uint32_t h = hash3(i, 11, seed);
        // The reach of r - 3 keeps ember centres a pixel inside the coal bed, whose radius is r -
        // 2.
        double a = (h % 628) / 100.0, d = (r - 3) * ((h >> 8) % 100) / 100.0;
        p.circle(cx + std::cos(a) * d, cy + std::sin(a) * d, 1.2, i % 3 ? hex("#f0a040") : hex("#ffe070"));
    }
}

void barrel(Raster& p, Px b, Rgba wood) {
    const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = b.w() / 2.0;
    p.ellipse(cx + 1.5, cy + 2, r, r * 0.9, DROP);
    p.circle(cx, cy, r, INK);
    p.circle(cx, cy, r - 1, wood);
    // The next circle is 1 pixel smaller, which leaves this one showing as a thin hoop. On tiny
    // barrels radii of zero or less draw nothing.
    p.circle(cx, cy, r - 2.5, hex("#4a4e52"));
    p.circle(cx, cy, r - 3.5, shade(wood, 0.85));
    p.circle(cx - r * 0.3, cy - r * 0.3, r * 0.25, shade(wood, 1.2));
    p.circle(cx + r * 0.2, cy + r * 0.1, 1.0, INK);  // the bung
}

// Branching coral: a crooked fan of limbs ending in bright polyps.
void coral(Raster& p, Px b, Rgba body, uint32_t seed) {
    const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = b.w() / 2.0;
    p.ellipse(cx + 1.5, cy + 2, r * 0.8, r * 0.6, DROP);
    p.circle(cx, cy, r * 0.35, shade(body, 0.6));
    for (int i = 0; i < 7; ++i) {
        uint32_t h = hash3(i, 5, seed);
        // Limbs are 0.9 radians apart with a jitter below 0.5, so they keep their order and never
        // coincide. Lengths run from 0.6 to 0.99 of r.
        double a = i * 0.9 + (h % 50) / 100.0, d = r * (0.6 + ((h >> 6) % 40) / 100.0);
        int x1 = int(cx + std::cos(a) * d), y1 = int(cy + std::sin(a) * d);
        // The body line lies one pixel to the right of the ink line, which leaves a dark left edge
        // on steep limbs.
        p.line(int(cx), int(cy), x1, y1, INK);
        p.line(int(cx) + 1, int(cy), x1 + 1, y1, body);
        p.circle(x1, y1, 1.6, shade(body, 1.3));
    }
}

}  // namespace

// An item's own colour replaces the default of its kind. The seed affects only the brazier, coral
// and rock.
bool paint_expedition_prop(const Item& it, Raster& props, uint32_t seed) {
    const std::string& k = it.kind;
    const Px b = px_of(it);
    // The painters inset by a pixel or more, so a box needs at least 3 pixels each way. A smaller
    // one returns false with nothing drawn, the same answer as for an unknown kind.
    if (b.w() <= 2 || b.h() <= 2) return false;
    const Rgba own = it.color;
    const bool has = it.has_color;
    if (k == "sarcophagus") sarcophagus(props, b, has ? own : hex("#d9b55f"));
    else if (k == "statue") statue(props, b, has ? own : hex("#3a3640"));
    else if (k == "brazier") brazier(props, b, has ? own : hex("#c86a2a"), seed);
    else if (k == "barrel") barrel(props, b, has ? own : hex("#7a5030"));
    else if (k == "coral") coral(props, b, has ? own : hex("#d86a6a"), seed);
    else if (k == "rock")
        boulder(props, (b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0, b.w() / 2.0, has ? own : hex("#70727a"), seed);
    else return false;
    return true;
}

}  // namespace forge
