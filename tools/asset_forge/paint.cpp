/*
 * Turns the description of one room into pixels on four layers: ground, structures, props and
 * overlay. paint_room is the way in: it paints the floors, then the door openings, then the items,
 * and sends floors and items through paint_item, which picks a painter and a layer from the item's
 * kind. Coordinates arrive in logical units and are halved to art pixels before painting. All
 * variation comes from hashes of the item's name and kind, mixed with an index or a pixel
 * position, so the same room gives the same picture. Painters lay colour over colour, which makes
 * the order of their calls part of the result.
 */
#include "paint.hpp"

#include <algorithm>
#include <cmath>

namespace forge {
namespace {

const Rgba OUTLINE = INK_OUTLINE;
// Alpha 90 of 255 leaves a shadow mostly transparent.
const Rgba SHADOW{0x08, 0x0a, 0x10, 90};
const Rgba PAINT_WHITE{0xe6, 0xe2, 0xcf, 255};
const Rgba PAINT_YELLOW{0xe2, 0xbe, 0x4a, 255};
const Rgba GLASS{0x6f, 0x9c, 0xb4, 255};
const Rgba STEEL{0xa9, 0xb0, 0xb6, 255};

// Logical units to art pixels, with halves rounded away from zero: 5 becomes 2.5 and then 3. Two
// shapes that share a logical edge get the same art edge, so no gap opens between them.
int A(double v) { return int(std::lround(v / 2.0)); }
// Converts the edges, not the size. A rect at x = 5 with width 5 runs from 3 to 5 and is 2 pixels
// wide, and one with width 1 runs from 3 to 3 and is empty, so painters have to cope with empty
// boxes.
Box box_of(const Item& it) {
    // A circle becomes its bounding square; the round painters get the radius back as half of the
    // box width.
    if (it.shape == Shape::Circle) return {A(it.cx - it.r), A(it.cy - it.r), A(it.cx + it.r), A(it.cy + it.r)};
    if (it.shape == Shape::Polygon && !it.pts.empty()) {
        double x0 = it.pts[0].x, y0 = it.pts[0].y, x1 = x0, y1 = y0;
        for (auto& p : it.pts)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        return {A(x0), A(y0), A(x1), A(y1)};
    }
    return {A(it.x), A(it.y), A(it.x + it.w), A(it.y + it.h)};
}
// Position is not part of the seed. Two items with the same name and kind draw the same random
// choices, and renaming an item changes its pattern.
uint32_t seed_of(const Item& it) { return hash_text(it.name + "/" + it.kind); }

// x1 and y1 are exclusive, as in all boxes here: a line one pixel wide is written as x to x + 1.
void fill(Raster& r, Box b, Rgba c) { r.rect(b.x0, b.y0, b.x1, b.y1, c); }
void outline(Raster& r, Box b, Rgba c = OUTLINE) { r.frame(b.x0, b.y0, b.x1, b.y1, c); }

void block(Raster& r, Box b, Rgba body) { shaded_block(r, b, body); }
// Has to be painted before the thing that casts it, or it would darken that thing's lower right
// part.
void drop_shadow(Raster& r, Box b, int d = 2) { r.rect(b.x0 + d, b.y0 + d, b.x1 + d, b.y1 + d, SHADOW); }
void round_shadow(Raster& r, double cx, double cy, double rad) { r.ellipse(cx + 1.5, cy + 2, rad, rad * 0.9, SHADOW); }
// The body is one pixel smaller than the dark disc below it, which leaves the rim. The highlight
// sits up and to the left: for radius 6 the body has radius 5 and the highlight radius 2.1, moved
// by 1.8 both ways.
void disc(Raster& r, double cx, double cy, double rad, Rgba body) {
    r.circle(cx, cy, rad, OUTLINE);
    r.circle(cx, cy, rad - 1, body);
    r.circle(cx - rad * 0.3, cy - rad * 0.3, std::max(1.0, rad * 0.35), shade(body, 1.18));
}

// The palette must not be empty, since its size is the divisor. Hash 10 with four colours takes
// index 2. Adding a colour to a palette reshuffles the choices already made from it.
Rgba pick(uint32_t h, std::initializer_list<const char*> palette) {
    size_t n = palette.size();
    return hex(*(palette.begin() + (h % n)));
}

// ---------------------------------------------------------------- floors

void floor_pixels(Raster& g, Box b, const Item& it, uint32_t seed) {
    // Chooses every pixel's colour on its own: a base colour, then joints and grain. Joints count
    // from the box corner and move with the floor, while the grain n depends on the raster
    // position. The loops are clipped to the raster, and x - b.x0 can't be negative, so the
    // divisions and remainders below work for boxes that start off the picture.
    const std::string& k = it.kind;
    Rgba base = it.has_color ? it.color : Rgba{};
    for (int y = std::max(0, b.y0); y < std::min(g.height(), b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(g.width(), b.x1); ++x) {
            double n = noise01(x, y, seed);
            Rgba c;
            if (k == "asphalt") {
                c = it.has_color ? base : hex("#3c3f46");
                // The thresholds split n into dark specks, light specks and a plain middle.
                // Shading multiplies what is already in c, so later effects add to earlier ones.
                if (n < 0.10) c = shade(c, 0.86);
                else if (n > 0.94) c = shade(c, 1.12);
                // Whole number division gives all pixels of a 23 x 17 block the same noise value,
                // which makes large faint patches. The shifted seed keeps them independent of the
                // grain.
                double patch = noise01(x / 23, y / 17, seed + 7);
                if (patch < 0.18) c = shade(c, 0.94);
            } else if (k == "concrete" || k == "sidewalk") {
                int s = k == "sidewalk" ? 22 : 40;
                c = it.has_color ? base : hex(k == "sidewalk" ? "#a6a196" : "#8e8b83");
                // The slab's index gives every slab its own tint. At 50 pixels from the corner
                // with s = 22 the slab index is 2; joints fall at 0, 22, 44 and so on.
                int sx = (x - b.x0) / s, sy = (y - b.y0) / s;
                c = shade(c, 0.96 + 0.06 * noise01(sx, sy, seed + 3));
                if ((x - b.x0) % s == 0 || (y - b.y0) % s == 0) c = shade(c, 0.8);
                if (n < 0.06) c = shade(c, 0.9);
            } else if (k == "tile" || k == "quarry" || k == "pool_deck") {
                int s = k == "quarry" ? 10 : 14;
                c = it.has_color ? base : hex(k == "quarry" ? "#97503c" : (k == "pool_deck" ? "#b9c8c9" : "#d8cfba"));
                int sx = (x - b.x0) / s, sy = (y - b.y0) / s;
                // As for the slabs: one tint per tile, and then the joint line, which is the tint
                // made darker.
                c = shade(c, 0.95 + 0.07 * noise01(sx, sy, seed + 5));
                if ((x - b.x0) % s == 0 || (y - b.y0) % s == 0) c = shade(c, 0.8);
            } else if (k == "checker") {
                int s = 12;
                int sx = (x - b.x0) / s, sy = (y - b.y0) / s;
                // Neighbouring squares differ in the parity of sx + sy. An authored colour
                // replaces the light squares; the dark ones stay.
                c = ((sx + sy) & 1) ? hex("#2c2b33") : (it.has_color ? base : hex("#e4ddce"));
                if (n < 0.05) c = shade(c, 0.92);
            } else if (k == "carpet") {
                c = it.has_color ? base : hex("#7a2f36");
                int px = (x - b.x0) % 16, py = (y - b.y0) % 16;
                // Distance in steps from the middle of a 16 x 16 repeat, from 0 to 16. Value 6
                // draws a diamond outline, below 2 gives a gold centre of five pixels, and above
                // 12 darkens the corners. The pixel at 2, 8 has d = 6 and lies on the diamond.
                int d = std::abs(px - 8) + std::abs(py - 8);
                if (d == 6) c = shade(c, 1.28);
                else if (d < 2) c = mix(c, hex("#d8b15a"), 0.55);
                else if (d > 12) c = shade(c, 0.86);
                if (n < 0.2) c = shade(c, 0.95);
            } else if (k == "wood") {
                c = it.has_color ? base : hex("#8a5a36");
                int row = (y - b.y0) / 6;
                // Every row of planks is shifted by its own 0 to 39 pixels, so the end seams don't
                // line up. With a shift of 15 a seam falls 25 pixels from the left edge, where the
                // sum reaches 40.
                int off = int(hash3(row, 0, seed) % 40);
                int plank = (x - b.x0 + off) / 40;
                c = shade(c, 0.9 + 0.16 * noise01(plank, row, seed + 9));
                if ((y - b.y0) % 6 == 0 || (x - b.x0 + off) % 40 == 0) c = shade(c, 0.7);
                else if (n < 0.12) c = shade(c, 0.94);
            } else if (k == "linoleum") {
                c = it.has_color ? base : hex("#b5baa9");
                int s = 20;
                // Squares of 20 pixels alternate by parity, with just 4 percent between them.
                if (((x - b.x0) / s + (y - b.y0) / s) & 1) c = shade(c, 0.96);
                if (n < 0.08) c = shade(c, 0.82);
                else if (n > 0.95) c = shade(c, 1.08);
            } else if (k == "grass") {
                c = it.has_color ? base : hex("#4b7838");
                if (n < 0.22) c = shade(c, 0.86);
                else if (n > 0.86) c = mix(c, hex("#7fa64c"), 0.5);
                // Patches of 9 x 7 pixels that darken slightly, on top of the blades chosen by n.
                if (noise01(x / 9, y / 7, seed + 2) < 0.2) c = shade(c, 0.93);
            } else if (k == "water") {
                c = it.has_color ? base : hex("#2b6688");
                // A sine across x, bent by a second sine of y. Only the crests above 0.93 are
                // lightened, so they show as thin broken lines. No time goes in: the picture is
                // still.
                double wave = std::sin((x + 2.3 * std::sin(y * 0.35)) * 0.45 + y * 0.9);
                if (wave > 0.93) c = shade(c, 1.25);
                else if (n < 0.15) c = shade(c, 0.92);
            } else if (k == "gravel" || k == "roof") {
                c = it.has_color ? base : hex(k == "roof" ? "#4b4c52" : "#77736b");
                if (n < 0.3) c = shade(c, 0.85);
                else if (n > 0.85) c = shade(c, 1.15);
            } else if (k == "pavers") {
                c = it.has_color ? base : hex("#9c6a52");
                int row = (y - b.y0) / 6;
                // Odd rows move by half a paver: even rows have joints at 0 and 12, odd rows at 6
                // and 18.
                int off = (row & 1) * 6;
                c = shade(c, 0.93 + 0.1 * noise01((x - b.x0 + off) / 12, row, seed));
                if ((y - b.y0) % 6 == 0 || (x - b.x0 + off) % 12 == 0) c = shade(c, 0.76);
            } else if (k == "rubber") {
                c = it.has_color ? base : hex("#393b42");
                // The tests run from rare to common. The blue flecks below 0.04 must come before
                // the test for 0.3, which would otherwise swallow them.
                if (n < 0.04) c = hex("#5a8fb0");
                else if (n > 0.97) c = hex("#b05a5a");
                else if (n < 0.3) c = shade(c, 0.9);
            } else {  // unknown floor: plain with a little grain
                c = it.has_color ? base : hex("#7d7a72");
                if (n < 0.1) c = shade(c, 0.9);
            }
            g.put(x, y, c);
        }
}

// ---------------------------------------------------------------- ground decor

void paint_ground_decor(Raster& g, const Item& it, uint32_t seed) {
    // Paints flat marks that lie on the floor. The kinds that reach it are listed in
    // is_ground_decor, so a new kind needs an entry there as well as a branch here.
    Box b = box_of(it);
    const std::string& k = it.kind;
    Rgba c = it.has_color ? it.color : PAINT_WHITE;
    if (k == "bay_lines") {  // parking bays: lines across the box, with a stop bar at one end
        // At least one bay, because n divides below.
        int n = std::max(1, it.count);
        bool vertical = it.variant != "h";  // vertical lines between bays side by side
        // n bays need n + 1 lines. Using width - 1 keeps the last line inside the box: a width of
        // 61 with three bays puts lines at 0, 20, 40 and 60.
        for (int i = 0; i <= n; ++i) {
            if (vertical) {
                int x = b.x0 + (b.w() - 1) * i / n;
                g.rect(x, b.y0, x + 1, b.y1, with_alpha(c, 225));
            } else {
                int y = b.y0 + (b.h() - 1) * i / n;
                g.rect(b.x0, y, b.x1, y + 1, with_alpha(c, 225));
            }
        }
    } else if (k == "stripe") {
        fill(g, b, with_alpha(c, 220));
    } else if (k == "dashes") {
        // Dashes of 8 pixels with gaps of 6 follow the longer side, and the last one is cut at the
        // box edge. A length of 30 gives 0 to 8, 14 to 22 and 28 to 30.
        bool horiz = b.w() >= b.h();
        int len = horiz ? b.w() : b.h();
        for (int i = 0; i < len; i += 14)
            if (horiz)
                g.rect(b.x0 + i, b.y0, std::min(b.x1, b.x0 + i + 8), b.y1,
                       with_alpha(it.has_color ? c : PAINT_YELLOW, 230));
            else
                g.rect(b.x0, b.y0 + i, b.x1, std::min(b.y1, b.y0 + i + 8),
                       with_alpha(it.has_color ? c : PAINT_YELLOW, 230));
    } else if (k == "crosswalk") {
        // "h" means horizontal bars stacked down the box; any other variant gives upright bars
        // side by side. Bars and gaps are 4 pixels each, and the white is fixed, so an authored
        // colour has no effect.
        bool horiz = it.variant == "h";
        for (int i = 0; i < (horiz ? b.h() : b.w()); i += 8)
            if (horiz) g.rect(b.x0, b.y0 + i, b.x1, std::min(b.y1, b.y0 + i + 4), with_alpha(PAINT_WHITE, 215));
            else g.rect(b.x0 + i, b.y0, std::min(b.x1, b.x0 + i + 4), b.y1, with_alpha(PAINT_WHITE, 215));
    } else if (k == "rug") {
        Rgba rc = it.has_color ? it.color : hex("#6b3a4a");
        drop_shadow(g, b, 1);
        fill(g, b, shade(rc, 0.8));
        fill(g, b.inset(2), rc);
        g.frame(b.x0 + 4, b.y0 + 4, b.x1 - 4, b.y1 - 4, mix(rc, hex("#e0c27a"), 0.6));
        // Starts 7 pixels in so the pattern stays within the gold frame at 4. The sum and the
        // difference of the offsets draw two sets of diagonals, which cross into a lattice with a
        // period of 10.
        for (int y = b.y0 + 7; y < b.y1 - 7; ++y)
            for (int x = b.x0 + 7; x < b.x1 - 7; ++x)
                if (((x - b.x0) + (y - b.y0)) % 10 == 0 || ((x - b.x0) - (y - b.y0) + 1000) % 10 == 0)
                    g.put(x, y, shade(rc, 1.2));
    } else if (k == "mat") {
        fill(g, b, hex("#2e3036"));
        for (int x = b.x0 + 1; x < b.x1 - 1; x += 2) g.rect(x, b.y0 + 1, x + 1, b.y1 - 1, hex("#3b3e45"));
        outline(g, b, hex("#1b1c21"));
    } else if (k == "threshold") {
        fill(g, b, hex("#6e6a62"));
        outline(g, b, hex("#4a4741"));
    } else if (k == "drain" || k == "grate") {
        fill(g, b, hex("#2a2b2f"));
        for (int x = b.x0 + 1; x < b.x1 - 1; x += 2) g.rect(x, b.y0 + 1, x + 1, b.y1 - 1, hex("#55575c"));
        outline(g, b, hex("#1a1a1e"));
    } else if (k == "manhole") {
        // The radius comes from the width alone. The smaller lighter circle leaves a dark rim, and
        // the bars drawn afterwards cross its face.
        g.circle(b.cx() + 0.5, b.cy() + 0.5, b.w() / 2.0, hex("#2d2e33"));
        g.circle(b.cx() + 0.5, b.cy() + 0.5, b.w() / 2.0 - 1, hex("#4a4b51"));
        for (int y = b.y0 + 2; y < b.y1 - 2; y += 2) g.rect(b.x0 + 3, y, b.x1 - 3, y + 1, hex("#3a3b40"));
    } else if (k == "stain" || k == "puddle") {
        Rgba sc = k == "puddle" ? Rgba{0x2d, 0x4e, 0x66, 130} : Rgba{0x10, 0x10, 0x14, 70};
        g.ellipse(b.cx(), b.cy(), b.w() / 2.0, b.h() / 2.0, sc);
        // A second blot of half the size, moved to the upper right, breaks up the plain oval.
        g.ellipse(b.cx() + b.w() / 5.0, b.cy() - b.h() / 6.0, b.w() / 4.0, b.h() / 4.0, sc);
    } else if (k == "crack") {
        int x = b.x0, y = b.y0;
        // A walk from the upper left corner: every step goes 2 to 5 pixels right and up to 2 up or
        // down. It ends at the right edge or after 40 steps, so a crack is at most 200 pixels
        // long. y is pulled back into the box before the next step.
        for (int i = 0; i < 40 && x < b.x1; ++i) {
            int nx = x + 2 + int(hash3(i, 1, seed) % 4), ny = y + int(hash3(i, 2, seed) % 5) - 2;
            g.line(x, y, nx, ny, Rgba{0x15, 0x15, 0x18, 150});
            x = nx, y = std::clamp(ny, b.y0, b.y1);
        }
    } else if (k == "arrow") {
        int cx = b.cx(), cy = b.cy();
        // 0 is right, 1 down, 2 left and 3 up; unknown variants point right.
        int dir = it.variant == "left" ? 2 : it.variant == "up" ? 3 : it.variant == "down" ? 1 : 0;
        Rgba ac = with_alpha(c, 210);
        // The shaft, 21 pixels long and 5 wide. The box gives just the centre of the arrow; its
        // size is fixed.
        for (int i = -10; i <= 10; ++i)
            for (int j = -2; j <= 2; ++j) {
                int x = dir == 0 ? cx + i : dir == 2 ? cx - i : cx + j;
                int y = dir == 1 ? cy + i : dir == 3 ? cy - i : cy + j;
                g.put(x, y, ac);
            }
        // The head, built in slices from the tip backwards: i = 0 is a single pixel 16 from the
        // centre, i = 6 is 13 pixels wide at distance 10, where it meets the end of the shaft.
        for (int i = 0; i < 7; ++i)
            for (int j = -i; j <= i; ++j) {
                int a = 16 - i;
                int x = dir == 0 ? cx + a : dir == 2 ? cx - a : cx + j;
                int y = dir == 1 ? cy + a : dir == 3 ? cy - a : cy + j;
                if (dir <= 2 && dir != 1) y = cy + j;
                g.put(x, y, ac);
            }
    } else if (k == "curb") {
        fill(g, b, hex("#b3ada1"));
        // The inset leaves a rim of plain stone around the yellow paint. Unpainted curbs get a
        // joint every 12 pixels instead.
        if (it.variant == "yellow") fill(g, b.inset(1), hex("#c9a73f"));
        else
            for (int x = b.x0; x < b.x1; x += 12) g.rect(x, b.y0, x + 1, b.y1, hex("#8d877c"));
        outline(g, b, hex("#6f6a60"));
    } else if (k == "shadow") {
        // count serves as the opacity here; zero or less means 70.
        fill(g, b, Rgba{0x08, 0x0a, 0x10, it.count > 0 ? it.count : 70});
    } else if (k == "accessible") {  // painted wheelchair bay
        fill(g, b, with_alpha(hex("#3d6fb3"), 200));
        // The figure has a fixed size around the box centre. The wheel is a white ellipse with a
        // smaller blue one on top, so that order makes the ring.
        g.circle(b.cx(), b.cy() - 4, 2, PAINT_WHITE);
        g.rect(b.cx() - 1, b.cy() - 2, b.cx() + 1, b.cy() + 3, PAINT_WHITE);
        g.ellipse(b.cx() + 1, b.cy() + 5, 5, 4, PAINT_WHITE);
        g.ellipse(b.cx() + 1, b.cy() + 5, 3, 2, with_alpha(hex("#3d6fb3"), 255));
    } else if (k == "spill_mark" || k == "tape") {  // hazard tape on the floor
        // Bands are counted from raster coordinates, not from the box, so two pieces of tape that
        // meet continue each other's stripes.
        for (int x = b.x0; x < b.x1; ++x)
            for (int y = b.y0; y < b.y1; ++y) g.put(x, y, ((x + y) / 3) % 2 ? hex("#e2be3a") : hex("#222226"));
    } else if (k == "lane") {  // solid lane edge line
        fill(g, b, with_alpha(it.has_color ? c : PAINT_YELLOW, 220));
    } else if (k == "tracks") {  // rail of a stage curtain or a loading dock edge
        // x - y leans these stripes the other way from the tape, with bands of 4.
        for (int x = b.x0; x < b.x1; ++x)
            for (int y = b.y0; y < b.y1; ++y) g.put(x, y, ((x - y) / 4) % 2 ? hex("#d8b13a") : hex("#2a2a2e"));
    } else if (k == "sigil") {  // a containment seal inlaid in the floor: rings, spokes and studs
        Rgba ink = it.has_color ? it.color : hex("#b48cff");
        double cx = b.x0 + b.w() / 2.0, cy = b.y0 + b.h() / 2.0, rx = b.w() / 2.0, ry = b.h() / 2.0;
        // Two pairs of rings as fractions of the half width and half height, so the seal follows
        // the box when it isn't square. The outer pair is more opaque.
        for (double f : {1.0, 0.94, 0.62, 0.56}) {
            for (int i = 0; i < 180; ++i) {
                double a = i * 6.2831853 / 180;
                g.put(int(cx + std::cos(a) * rx * f), int(cy + std::sin(a) * ry * f),
                      with_alpha(ink, f > 0.9 ? 170 : 120));
            }
        }
        // Eight spokes, turned by half a step from the horizontal, bridge the gap between the ring
        // pairs from 0.56 to 0.94. The studs at 0.97 sit between the two outer rings.
        for (int i = 0; i < 8; ++i) {
            double a = i * 0.7853982 + 0.3926991;
            g.line(int(cx + std::cos(a) * rx * 0.56), int(cy + std::sin(a) * ry * 0.56),
                   int(cx + std::cos(a) * rx * 0.94), int(cy + std::sin(a) * ry * 0.94), with_alpha(ink, 110));
            g.circle(cx + std::cos(a) * rx * 0.97, cy + std::sin(a) * ry * 0.97, 1.3, shade(ink, 1.3));
        }
        g.ellipse(cx, cy, rx * 0.2, ry * 0.2, with_alpha(ink, 70));
    } else {
        // An unlisted kind shows as a translucent patch in its colour, or white without one.
        fill(g, b, with_alpha(c, 160));
    }
}

// ---------------------------------------------------------------- structures

void paint_wall(Raster& s, Box b, Rgba wall, Rgba trim, bool interior, uint32_t seed) {
    // Splits a wall into the cap seen from above and the face below it. An empty box is dropped
    // first.
    if (b.w() <= 0 || b.h() <= 0) return;
    Rgba cap = interior ? shade(wall, 0.62) : shade(wall, 0.7);
    // The face toward the viewer shows only where the wall has floor below it.
    bool face = b.y1 < 340 && b.h() >= 8;
    // The face takes half the height, kept within 6 to 16 pixels, and leaves the cap at least 2. A
    // wall 8 high gets a face of 6 and a cap of 2; one 40 high gets 16 and 24. Walls that end at
    // row 340 or below show the cap alone.
    int fh = face ? std::min(b.h() - 2, std::max(6, std::min(16, b.h() / 2))) : 0;
    Box top{b.x0, b.y0, b.x1, b.y1 - fh};
    fill(s, top, cap);
    for (int y = top.y0; y < top.y1; ++y)
        for (int x = top.x0; x < top.x1; ++x)
            if (noise01(x, y, seed) < 0.08) s.put(x, y, shade(cap, 0.9));
    // A light last row marks the edge where the cap turns down into the face.
    s.rect(top.x0, top.y1 - 1, top.x1, top.y1, shade(cap, 1.25));
    if (face) {
        Box f{b.x0, b.y1 - fh, b.x1, b.y1};
        fill(s, f, wall);
        for (int y = f.y0; y < f.y1; ++y)
            for (int x = f.x0; x < f.x1; ++x) {
                // Outdoors the face is brick: every fourth row is mortar, and the upright joints,
                // 10 apart, move by 5 in every other course. Five rows down is course 1, with
                // joints at x = 5, 15 and so on. Indoors there are just sparse specks.
                if (!interior && ((y - f.y0) % 4 == 3 || (x + ((y - f.y0) / 4 % 2) * 5) % 10 == 0))
                    s.put(x, y, shade(wall, 0.86));
                else if (interior && noise01(x, y, seed + 1) < 0.05) s.put(x, y, shade(wall, 0.95));
            }
        s.rect(f.x0, f.y0, f.x1, f.y0 + 1, shade(wall, 1.15));
        // Painted after the brick and the specks so they don't show through the trim. The last of
        // its three rows is then darkened.
        s.rect(f.x0, f.y1 - 3, f.x1, f.y1, trim);  // baseboard
        s.rect(f.x0, f.y1 - 1, f.x1, f.y1, shade(trim, 0.6));
    }
    outline(s, b);
}

void paint_facade(Raster& s, Box b, const Item& it, uint32_t seed) {
    Rgba wall = it.has_color ? it.color : hex("#a1674f");
    // The front takes half the height but at least 10 rows, and gives way so that the roof keeps
    // 4. A box 16 high has a front of 10 and a roof of 6.
    int fh = std::min(b.h() - 4, std::max(10, b.h() / 2));
    Box roof{b.x0, b.y0, b.x1, b.y1 - fh};
    Box face{b.x0, b.y1 - fh, b.x1, b.y1};
    for (int y = roof.y0; y < roof.y1; ++y)
        for (int x = roof.x0; x < roof.x1; ++x) {
            double n = noise01(x, y, seed);
            s.put(x, y, n < 0.3 ? hex("#45464c") : (n > 0.9 ? hex("#5d5e64") : hex("#505157")));
        }
    s.rect(roof.x0, roof.y1 - 2, roof.x1, roof.y1, hex("#8a8a90"));  // parapet
    // rooftop units
    for (int i = 0; i < roof.w() / 90; ++i) {
        // One unit for every 90 pixels of roof, placed by hash. The lower bound of 1 keeps the
        // remainder from dividing by zero on a small roof.
        int ux = roof.x0 + 20 + int(hash3(i, 3, seed) % std::max(1, roof.w() - 50));
        int uy = roof.y0 + 4 + int(hash3(i, 4, seed) % std::max(1, roof.h() - 16));
        // Cut off above the parapet. A unit left with 3 rows or fewer is not drawn.
        Box u{ux, uy, ux + 14, std::min(roof.y1 - 3, uy + 10)};
        if (u.h() > 3) {
            drop_shadow(s, u, 1);
            block(s, u, hex("#9ea3a6"));
            s.circle(u.cx(), u.cy(), 3, hex("#5b6063"));
        }
    }
    fill(s, face, wall);
    bool brick = it.variant != "panel";
    for (int y = face.y0; y < face.y1; ++y)
        for (int x = face.x0; x < face.x1; ++x) {
            // Same scheme as the outdoor wall on a finer scale: courses of 3 rows and joints every
            // 6 pixels, shifted by 3. Panel fronts have a seam every 16 pixels instead.
            if (brick && ((y - face.y0) % 3 == 2 || (x + ((y - face.y0) / 3 % 2) * 3) % 6 == 0))
                s.put(x, y, shade(wall, 0.84));
            if (!brick && (x - face.x0) % 16 == 0) s.put(x, y, shade(wall, 0.85));
        }
    // sign band across the top of the face
    Rgba sign = it.variant == "panel" ? hex("#2f4f6f") : hex("#3a2c2a");
    s.rect(face.x0, face.y0, face.x1, face.y0 + 3, sign);
    // windows: glass bays every 40 px
    int wy0 = face.y0 + 5, wy1 = face.y1 - 3;
    // Windows need at least 4 rows between the sign and the ground. On a front 100 wide they start
    // at 8 and 48; a third at 88 would run past the edge.
    if (wy1 - wy0 >= 4)
        for (int x = face.x0 + 8; x + 24 < face.x1 - 4; x += 40) {
            Box w{x, wy0, x + 26, wy1};
            fill(s, w, hex("#2c3e4c"));
            // Two of every 11 diagonals are light, which reads as a slanted reflection. The
            // outline follows so the streaks end at the frame.
            for (int yy = w.y0; yy < w.y1; ++yy)
                for (int xx = w.x0; xx < w.x1; ++xx)
                    if ((xx - w.x0 + yy - w.y0) % 11 < 2) s.put(xx, yy, hex("#87b3c8"));
            outline(s, w, hex("#1c2228"));
        }
    s.rect(face.x0, face.y1 - 1, face.x1, face.y1, hex("#2a2523"));
    outline(s, b);
}

void paint_counter(Raster& s, Box b, const Item& it, uint32_t seed) {
    Rgba top = it.has_color ? it.color : hex("#c9b99a");
    Rgba front = shade(top, 0.55);
    drop_shadow(s, b);
    bool tall = b.h() > b.w();
    // A counter deeper than it is wide shows its top alone; others get a front of up to 6 rows
    // taken from the box, not added to it.
    int fh = tall ? 0 : std::min(b.h() / 2, 6);
    Box t{b.x0, b.y0, b.x1, b.y1 - fh};
    block(s, t, top);
    if (fh > 0) {
        Box f{b.x0, b.y1 - fh, b.x1, b.y1};
        fill(s, f, front);
        for (int x = f.x0 + 6; x < f.x1 - 2; x += 12) s.rect(x, f.y0 + 1, x + 1, f.y1 - 1, shade(front, 0.8));
        outline(s, f);
    }
    // things on the counter: registers, screens, papers
    int n = std::max(1, (tall ? t.h() : t.w()) / 40);
    for (int i = 0; i < n; ++i) {
        uint32_t h = hash3(i, 9, seed);
        // Things are spread evenly between margins of 6. A top 92 wide holds two, at 6 and 46 from
        // its left edge.
        int px = tall ? t.cx() - 3 : t.x0 + 6 + i * (t.w() - 12) / std::max(1, n);
        int py = tall ? t.y0 + 6 + i * (t.h() - 12) / std::max(1, n) : t.cy() - 3;
        // The variant "register" puts one on every place. With no variant a third of the hash
        // values give one. Any other variant never does, and those values fall through to the
        // round thing at the end.
        if (it.variant == "register" || (it.variant.empty() && h % 3 == 0)) {
            block(s, {px, py, px + 8, py + 6}, hex("#3a3d44"));
            s.rect(px + 1, py + 1, px + 7, py + 3, hex("#8fd18c"));
        } else if (h % 3 == 1) {
            s.rect(px, py, px + 6, py + 4, hex("#f1ede2"));
            s.rect(px + 1, py + 1, px + 5, py + 2, hex("#9aa0a8"));
        } else {
            s.circle(px + 3, py + 3, 2, hex("#b44b3c"));
        }
    }
}

void paint_fence(Raster& s, Box b, const Item& it) {
    bool wood = it.variant == "wood";
    Rgba post = wood ? hex("#6b4a2e") : hex("#7d8388");
    // Wood is opaque, with a dark line every 3 pixels across the longer side, and is done here.
    // The code below is for wire.
    if (wood) {
        fill(s, b, hex("#8a6640"));
        bool horiz = b.w() >= b.h();
        for (int i = 0; i < (horiz ? b.w() : b.h()); i += 3)
            if (horiz) s.rect(b.x0 + i, b.y0, b.x0 + i + 1, b.y1, hex("#6e4f30"));
            else s.rect(b.x0, b.y0 + i, b.x1, b.y0 + i + 1, hex("#6e4f30"));
        outline(s, b);
        return;
    }
    // Paints five of the nine pixels in every 3 x 3 square, so whatever lies under the mesh shows
    // through the rest.
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            if ((x + y) % 3 == 0 || (x - y + 300) % 3 == 0) s.put(x, y, Rgba{0xa6, 0xad, 0xb2, 200});
    bool horiz = b.w() >= b.h();
    s.rect(horiz ? b.x0 : b.cx(), horiz ? b.cy() : b.y0, horiz ? b.x1 : b.cx() + 1, horiz ? b.cy() + 1 : b.y1, post);
    // Posts every 24 pixels from the start: a fence 50 long has them at 0, 24 and 48. They come
    // after the rail so they sit on top of it.
    for (int i = 0; i <= (horiz ? b.w() : b.h()); i += 24) {
        int x = horiz ? b.x0 + i : b.cx(), y = horiz ? b.cy() : b.y0 + i;
        s.rect(x - 1, y - 1, x + 2, y + 2, OUTLINE);
        s.put(x, y, post);
    }
}

// The rail runs along the middle of the box and has a fixed thickness, however thick the collider
// is. The bright bar covers the upper of two dark rows, and the other stays as its lower edge.
void paint_railing(Raster& s, Box b) {
    bool horiz = b.w() >= b.h();
    Rgba bar = hex("#c9ced2");
    if (horiz) {
        s.rect(b.x0, b.cy() - 1, b.x1, b.cy() + 1, OUTLINE);
        s.rect(b.x0, b.cy() - 1, b.x1, b.cy(), bar);
        for (int x = b.x0; x < b.x1; x += 10) s.rect(x, b.cy() - 2, x + 2, b.cy() + 2, hex("#6f767c"));
    } else {
        s.rect(b.cx() - 1, b.y0, b.cx() + 1, b.y1, OUTLINE);
        s.rect(b.cx() - 1, b.y0, b.cx(), b.y1, bar);
        for (int y = b.y0; y < b.y1; y += 10) s.rect(b.cx() - 2, y, b.cx() + 2, y + 2, hex("#6f767c"));
    }
}

void paint_stage(Raster& s, Box b, const Item& it, uint32_t seed) {
    drop_shadow(s, b, 3);
    // floor_pixels reads kind and colour from an Item, so a changed copy borrows its plank
    // pattern. The stage's own colour is replaced by a fixed one.
    Item wood = it;
    wood.kind = "wood";
    wood.has_color = true;
    wood.color = hex("#7b4b2b");
    floor_pixels(s, b, wood, seed);
    // curtain along the back, lip at the front
    int ch = std::max(4, b.h() / 4);
    // The curtain hangs over the back quarter, at least 4 rows deep, in folds of 3 light and 3
    // dark pixels. It covers planks already painted there.
    for (int y = b.y0; y < b.y0 + ch; ++y)
        for (int x = b.x0; x < b.x1; ++x) s.put(x, y, ((x - b.x0) % 6 < 3) ? hex("#8e1f2b") : hex("#6d1620"));
    s.rect(b.x0, b.y0 + ch, b.x1, b.y0 + ch + 1, hex("#d9b24c"));
    s.rect(b.x0, b.y1 - 4, b.x1, b.y1, hex("#4a2c1a"));
    s.rect(b.x0, b.y1 - 4, b.x1, b.y1 - 3, hex("#d9b24c"));
    for (int x = b.x0 + 10; x < b.x1 - 6; x += 26) s.circle(x, b.y1 - 2, 1, hex("#fff2b0"));
    outline(s, b);
}

void paint_pool(Raster& s, Box b, uint32_t seed) {
    fill(s, b, hex("#e9eef0"));
    // The rim is 4 pixels wide; the water, lane lines and the shaded top edge stay within it.
    Box w = b.inset(4);
    Item water;
    water.kind = "water";
    water.has_color = true;
    water.color = hex("#3d9cc4");
    floor_pixels(s, w, water, seed);
    for (int x = w.x0; x < w.x1; x += 30) s.rect(x, w.y0, x + 1, w.y1, Rgba{0x20, 0x5f, 0x8a, 90});
    s.rect(w.x0, w.y0, w.x1, w.y0 + 2, Rgba{0x1b, 0x4e, 0x70, 120});
    // ladder
    s.rect(w.x1 - 10, w.y0 - 3, w.x1 - 9, w.y0 + 6, STEEL);
    s.rect(w.x1 - 5, w.y0 - 3, w.x1 - 4, w.y0 + 6, STEEL);
    for (int y = w.y0; y < w.y0 + 6; y += 2) s.rect(w.x1 - 10, y, w.x1 - 4, y + 1, STEEL);
    outline(s, b, hex("#6f7a80"));
}

void paint_kiosk(Raster& s, Box b) {
    drop_shadow(s, b, 3);
    block(s, b, hex("#dcd6c4"));
    Box roof = b.inset(2);
    fill(s, roof, hex("#3f5d7a"));
    s.rect(roof.x0, roof.y0, roof.x1, roof.y0 + 1, hex("#6f8fae"));
    // The window band goes over the roof's lower rows, so it has to follow the roof.
    s.rect(b.x0 + 2, b.y1 - 5, b.x1 - 2, b.y1 - 2, GLASS);
    s.rect(b.cx() - 4, b.y1 - 5, b.cx() + 4, b.y1 - 2, hex("#2a3a4a"));
    outline(s, b);
}

void paint_pillar(Raster& s, Box b) {
    drop_shadow(s, b, 2);
    block(s, b, hex("#c8c1b0"));
    fill(s, b.inset(2), hex("#b5ad9b"));
    outline(s, b);
}

void paint_partition(Raster& s, Box b) { block(s, b, hex("#8fa0a6")); }

// ---------------------------------------------------------------- props

Rgba car_colour(const Item& it) {
    // An authored colour wins, then a colour word in the name, then a pick by seed.
    if (it.has_color) return it.color;
    const std::string& n = it.name;
    struct {
        const char* word;
        const char* hex;
    } named[] = {{"red", "#b2393a"},    {"blue", "#3a64a8"},  {"white", "#dedbd2"},  {"black", "#2b2d33"},
                 {"silver", "#a7adb3"}, {"green", "#3d7a4f"}, {"yellow", "#d8b43c"}, {"teal", "#2f8a8a"},
                 {"brown", "#7a5438"},  {"orange", "#cf7434"}};
    // Plain case-sensitive substring search in table order. "white_red_van" is red because that
    // word stands first in the table.
    for (auto& c : named)
        if (n.find(c.word) != std::string::npos) return hex(c.hex);
    return pick(seed_of(it), {"#b2393a", "#3a64a8", "#dedbd2", "#2b2d33", "#a7adb3", "#3d7a4f", "#8a3a6a", "#d8b43c"});
}

// Every part is placed in the car's own frame, where u runs from tail to nose and v across, so one
// set of numbers serves all four directions.
void paint_car(Raster& p, Box b, const Item& it) {
    bool horiz = b.w() >= b.h();
    Rgba body = car_colour(it);
    bool van = it.kind == "van" || it.kind == "truck";
    // Work in the car's own frame: length along u, width along v.
    int L = horiz ? b.w() : b.h(), Wd = horiz ? b.h() : b.w();
    bool faces_neg = it.variant == "left" || it.variant == "up";
    auto put = [&](int u, int v, Rgba c) {
        // Turning the car mirrors u alone. With a length of 60 the headlight at u = 58 lands on 1.
        // v is left as it is, so the light side stays at the top or left whichever way the car
        // points.
        if (faces_neg) u = L - 1 - u;
        int x = horiz ? b.x0 + u : b.x0 + v, y = horiz ? b.y0 + v : b.y0 + u;
        p.put(x, y, c);
    };
    auto rectuv = [&](int u0, int v0, int u1, int v1, Rgba c) {
        for (int u = u0; u < u1; ++u)
            for (int v = v0; v < v1; ++v) put(u, v, c);
    };
    // shadow
    p.rect(b.x0 + 2, b.y0 + 2, b.x1 + 2, b.y1 + 2, SHADOW);
    // wheels
    Rgba tyre = hex("#17171b");
    // Tyres stick out one pixel beyond both sides. They come before the body, which covers their
    // inner row.
    rectuv(3, -1, 3 + L / 6, 1, tyre);
    rectuv(L - 3 - L / 6, -1, L - 3, 1, tyre);
    rectuv(3, Wd - 1, 3 + L / 6, Wd + 1, tyre);
    rectuv(L - 3 - L / 6, Wd - 1, L - 3, Wd + 1, tyre);
    // body with cut corners
    for (int u = 0; u < L; ++u)
        for (int v = 0; v < Wd; ++v) {
            // Rounds the corners: of the four pixels in a corner just the inner one is painted,
            // and it counts as edge so the outline stays closed.
            bool corner = (u < 2 || u >= L - 2) && (v < 2 || v >= Wd - 2);
            if (corner && !((u == 1 || u == L - 2) && (v == 1 || v == Wd - 2))) continue;
            bool edge =
                u == 0 || v == 0 || u == L - 1 || v == Wd - 1 || ((u == 1 || u == L - 2) && (v == 1 || v == Wd - 2));
            Rgba c = edge ? OUTLINE : body;
            if (!edge && v == 1) c = shade(body, 1.2);
            if (!edge && v == Wd - 2) c = shade(body, 0.75);
            put(u, v, c);
        }
    // front is +u: hood, windscreen, roof, rear window, boot
    int ws0 = van ? L * 62 / 100 : L * 55 / 100, ws1 = van ? L * 74 / 100 : L * 70 / 100;
    // Positions along the length in percent. A car 50 long has its rear window at 9 to 15, the
    // roof to 27 and the windscreen to 35. A van has them at 4 to 7, 31 and 37, which gives it the
    // longer roof.
    int rw0 = van ? L * 8 / 100 : L * 18 / 100, rw1 = van ? L * 14 / 100 : L * 30 / 100;
    Rgba glass = hex("#24323f"), glint = hex("#7fa3b8");
    rectuv(ws0, 2, ws1, Wd - 2, glass);
    rectuv(ws0 + 1, 3, ws0 + 2, Wd / 2, glint);
    rectuv(rw0, 2, rw1, Wd - 2, glass);
    // The roof fills exactly the span between the two windows, from rw1 to ws0. The light line and
    // the van's seam are drawn on top.
    rectuv(rw1, 2, ws0, Wd - 2, van ? shade(body, 1.06) : shade(body, 1.1));  // roof
    rectuv(rw1, 2, ws0, 3, shade(body, 1.3));
    if (van) rectuv(rw1 + 2, Wd / 2, ws0 - 2, Wd / 2 + 1, shade(body, 0.85));
    // side windows
    rectuv(rw1, 1, ws0, 2, glass);
    rectuv(rw1, Wd - 2, ws0, Wd - 1, glass);
    // lights
    rectuv(L - 2, 2, L - 1, 4, hex("#f4efc6"));
    rectuv(L - 2, Wd - 4, L - 1, Wd - 2, hex("#f4efc6"));
    rectuv(1, 2, 2, 4, hex("#c43a2f"));
    rectuv(1, Wd - 4, 2, Wd - 2, hex("#c43a2f"));
    // mirrors
    rectuv(ws0, -1, ws0 + 2, 0, OUTLINE);
    rectuv(ws0, Wd, ws0 + 2, Wd + 1, OUTLINE);
    // "police" anywhere in the variant or "patrol" in the name adds the light bar. Direction is
    // tested on the whole variant, so a variant containing "police" always faces right or down;
    // the name leaves the variant free for a direction.
    if (it.variant.find("police") != std::string::npos || it.name.find("patrol") != std::string::npos) {
        rectuv(rw1 + (ws0 - rw1) / 2 - 1, 3, rw1 + (ws0 - rw1) / 2 + 1, Wd / 2, hex("#d33a3a"));
        rectuv(rw1 + (ws0 - rw1) / 2 - 1, Wd / 2, rw1 + (ws0 - rw1) / 2 + 1, Wd - 3, hex("#3a5ad3"));
    }
}

void paint_shelf(Raster& p, Box b, const Item& it, uint32_t seed) {
    drop_shadow(p, b, 2);
    bool horiz = b.w() >= b.h();
    Rgba frame = it.kind == "rack" ? hex("#4b6a8c") : hex("#c3c6c8");
    fill(p, b, frame);
    outline(p, b);
    Box in = b.inset(1);
    int L = horiz ? in.w() : in.h();
    int Wd = horiz ? in.h() : in.w();
    // Two faces with a spine down the middle; boxes of stock in runs of one colour.
    int spine = Wd / 2;
    // Walks along the shelf and fills it with runs of one colour, 3 to 8 pixels long. Every pass
    // moves at least 3, so the loop ends.
    int u = 0;
    int run = 0;
    while (u < L - 1) {
        uint32_t h = hash3(run++, 0, seed);
        int len = 3 + int(h % 6);
        Rgba prod;
        // The colour uses higher bits than the length, so the two don't go hand in hand.
        if (it.kind == "rack") prod = pick(h >> 4, {"#b08a5a", "#c09a64", "#9c7a50", "#d0b07a"});
        else if (it.variant == "snacks")
            prod = pick(h >> 4, {"#d84a3a", "#e0a030", "#3a8ad0", "#40a050", "#e070a0", "#f0d040"});
        else if (it.variant == "liquor") prod = pick(h >> 4, {"#6a3a1a", "#2a5a2a", "#c0a060", "#8a1a2a", "#d0d0c0"});
        else prod = pick(h >> 4, {"#d85a3a", "#e8c050", "#4a8ad0", "#58a868", "#e6e0d0", "#a058b0", "#f08a3a"});
        for (int uu = u; uu < std::min(L - 1, u + len); ++uu)
            for (int v = 1; v < Wd - 1; ++v) {
                // The spine column is left for the line drawn after the loop, which splits the
                // shelf into two faces.
                if (v == spine) continue;
                Rgba c = prod;
                // A dark first column separates neighbouring goods. The outer rows are set
                // afterwards and stay light even there.
                if (uu == u) c = shade(prod, 0.7);
                if (v == 1 || v == Wd - 2) c = shade(prod, 1.15);
                int x = horiz ? in.x0 + uu : in.x0 + v, y = horiz ? in.y0 + v : in.y0 + uu;
                p.put(x, y, c);
            }
        // One hash in five leaves a gap of a pixel, through which the frame shows.
        u += len + (h % 5 == 0 ? 1 : 0);
    }
    if (horiz) p.rect(in.x0, in.y0 + spine, in.x1, in.y0 + spine + 1, shade(frame, 0.7));
    else p.rect(in.x0 + spine, in.y0, in.x0 + spine + 1, in.y1, shade(frame, 0.7));
}

void paint_cooler(Raster& p, Box b, const Item& it, uint32_t seed) {
    drop_shadow(p, b, 2);
    block(p, b, hex("#dfe3e6"));
    Box g = b.inset(2);
    bool horiz = g.w() >= g.h();
    fill(p, g, hex("#9cc4d6"));
    int L = horiz ? g.w() : g.h();
    for (int i = 0; i < L; ++i) {
        // i / 3 gives three neighbouring columns one hash. Two are painted and the third is
        // skipped, so each product is 2 wide with a gap of 1. Mixing in the glass colour sets the
        // goods behind the door.
        uint32_t h = hash3(i / 3, 1, seed);
        Rgba c = pick(h, {"#c73b3b", "#3b7ac7", "#e6d24a", "#4ab35a", "#f0f0f0", "#e07a2a"});
        if (i % 3 == 2) continue;
        if (horiz) p.rect(g.x0 + i, g.y0 + 1, g.x0 + i + 1, g.y1 - 1, mix(c, hex("#9cc4d6"), 0.35));
        else p.rect(g.x0 + 1, g.y0 + i, g.x1 - 1, g.y0 + i + 1, mix(c, hex("#9cc4d6"), 0.35));
    }
    for (int i = 0; i < L; i += 14)
        if (horiz) p.rect(g.x0 + i, g.y0, g.x0 + i + 1, g.y1, hex("#eef2f4"));
        else p.rect(g.x0, g.y0 + i, g.x1, g.y0 + i + 1, hex("#eef2f4"));
    // Thin diagonal glare over goods and door bars, so it has to come last.
    for (int y = g.y0; y < g.y1; ++y)
        for (int x = g.x0; x < g.x1; ++x)
            if ((x + y) % 9 == 0) p.put(x, y, Rgba{255, 255, 255, 110});
    (void)it;
}

// x and y are the centre; the chair covers 6 x 6 pixels, of which the outer ring is outline.
void chair(Raster& p, int x, int y, Rgba c) {
    p.rect(x - 3, y - 3, x + 3, y + 3, OUTLINE);
    p.rect(x - 2, y - 2, x + 2, y + 2, c);
    p.rect(x - 2, y - 2, x + 2, y - 1, shade(c, 1.2));
}

void paint_table(Raster& p, const Item& it, Box b, uint32_t seed) {
    Rgba top = it.has_color ? it.color : hex("#9a6a40");
    Rgba seat = it.variant == "steel" ? hex("#7d858c") : hex("#5b3a26");
    if (it.variant == "red") seat = hex("#a3343a");
    if (it.shape == Shape::Circle) {
        double cx = b.cx(), cy = b.cy(), r = b.w() / 2.0;
        int n = 4;
        // Four chairs on the diagonals, 3 pixels inside the collider's circle. The top covers 0.72
        // of the radius and is painted later, so it overlaps the seats and they look pushed in.
        for (int i = 0; i < n; ++i) {
            double a = (i + 0.5) * 6.2831853 / n;
            chair(p, int(cx + std::cos(a) * (r - 3)), int(cy + std::sin(a) * (r - 3)), seat);
        }
        round_shadow(p, cx, cy, r * 0.72);
        disc(p, cx, cy, r * 0.72, top);
        if (it.variant != "steel") p.circle(cx + 1, cy, 1.5, hex("#e9e2cf"));
        return;
    }
    bool horiz = b.w() >= b.h();
    // The top gives up 4 pixels on each long side to make room for the chairs, so the whole group
    // stays within the box.
    Box t = horiz ? Box{b.x0 + 1, b.y0 + 4, b.x1 - 1, b.y1 - 4} : Box{b.x0 + 4, b.y0 + 1, b.x1 - 4, b.y1 - 1};
    int n = std::max(1, (horiz ? t.w() : t.h()) / 14);
    for (int i = 0; i < n; ++i) {
        // The middle of the i-th of n equal parts. A top 42 long has three pairs of chairs at 7,
        // 21 and 35. The plates below use the same formula and so stand in front of the chairs.
        int u = (horiz ? t.x0 : t.y0) + (2 * i + 1) * (horiz ? t.w() : t.h()) / (2 * n);
        if (horiz) chair(p, u, b.y0 + 3, seat), chair(p, u, b.y1 - 3, seat);
        else chair(p, b.x0 + 3, u, seat), chair(p, b.x1 - 3, u, seat);
    }
    drop_shadow(p, t, 2);
    block(p, t, top);
    for (int i = 0; i < n; ++i) {
        uint32_t h = hash3(i, 5, seed);
        int u = (horiz ? t.x0 : t.y0) + (2 * i + 1) * (horiz ? t.w() : t.h()) / (2 * n);
        if (h % 2) p.circle(horiz ? u : t.cx(), horiz ? t.cy() : u, 1.6, hex("#eee8da"));
    }
}

void paint_booth(Raster& p, Box b, const Item& it) {
    Rgba vinyl = it.has_color ? it.color : hex("#b0323a");
    bool horiz = b.w() >= b.h();
    drop_shadow(p, b, 2);
    if (horiz) {
        // Each bench takes a quarter of the depth but at least 4 pixels, and the table gets what
        // is left between them. The branch for upright booths is the same with the axes swapped.
        int sh = std::max(4, b.h() / 4);
        block(p, {b.x0, b.y0, b.x1, b.y0 + sh}, vinyl);
        block(p, {b.x0, b.y1 - sh, b.x1, b.y1}, vinyl);
        block(p, {b.x0 + 3, b.y0 + sh + 1, b.x1 - 3, b.y1 - sh - 1}, hex("#d9cdb0"));
        for (int x = b.x0 + 6; x < b.x1 - 4; x += 10) p.circle(x, b.cy(), 1.4, hex("#ffffff"));
    } else {
        int sw = std::max(4, b.w() / 4);
        block(p, {b.x0, b.y0, b.x0 + sw, b.y1}, vinyl);
        block(p, {b.x1 - sw, b.y0, b.x1, b.y1}, vinyl);
        block(p, {b.x0 + sw + 1, b.y0 + 3, b.x1 - sw - 1, b.y1 - 3}, hex("#d9cdb0"));
    }
}

void paint_desk(Raster& p, Box b, const Item& it, uint32_t seed) {
    drop_shadow(p, b, 2);
    block(p, b, it.has_color ? it.color : hex("#7a5a3e"));
    // One workstation for every 30 pixels of width, and at least one.
    int n = std::max(1, b.w() / 30);
    for (int i = 0; i < n; ++i) {
        int x = b.x0 + 4 + i * (b.w() - 8) / n;
        block(p, {x, b.y0 + 2, x + 10, b.y0 + 6}, hex("#25282e"));  // monitor
        p.rect(x + 1, b.y0 + 3, x + 9, b.y0 + 5, (hash3(i, 2, seed) % 2) ? hex("#6fb6d8") : hex("#7fd08a"));
        p.rect(x + 1, b.y0 + 8, x + 9, b.y0 + 10, hex("#3a3d44"));  // keyboard
        // Paper is added on desks deeper than 14, where there is room beside the keyboard.
        if (b.h() > 14) p.rect(x + 12, b.y0 + 7, x + 17, b.y0 + 12, hex("#eee9dc"));
    }
    // The centre lies 3 below the desk, so the whole chair is outside the item's box.
    if (it.variant == "chair" || b.h() > 16) chair(p, b.cx(), b.y1 + 3, hex("#2f3340"));
}

void paint_planter(Raster& p, const Item& it, Box b, uint32_t seed, Raster* overlay) {
    double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0;
    // The minimum of 2 also keeps the crown radius large enough that the remainder for the flowers
    // below never divides by zero.
    double r = std::max(2.0, b.w() / 2.0);
    bool square = it.shape == Shape::Rect;
    Rgba pot = it.variant == "stone" ? hex("#9d978a") : hex("#a65a3a");
    if (square) {
        drop_shadow(p, b, 2);
        block(p, b, pot);
    } else {
        round_shadow(p, cx, cy, r);
        disc(p, cx, cy, r, pot);
    }
    // A tree's crown goes to the overlay while pot and trunk stay with the props, so the crown can
    // cover what stands under it. Without an overlay the leaves share the layer of the pot.
    Raster& leaves = overlay && it.kind == "tree" ? *overlay : p;
    double lr = it.kind == "tree" ? r * 2.2 : r * 0.85;
    if (it.kind == "tree") {
        p.circle(cx, cy, std::max(1.5, r * 0.45), hex("#5a3c24"));
        leaves.ellipse(cx + 3, cy + 4, lr, lr * 0.85, Rgba{0x08, 0x14, 0x0a, 70});
    }
    Rgba g0 = it.variant == "palm" ? hex("#4e8a3a") : hex("#3f7a36");
    int blobs = 7;
    // All dark blobs come first and the green ones in a second loop. In a single loop the dark rim
    // of a later blob would cut through earlier leaves.
    for (int i = 0; i < blobs; ++i) {
        uint32_t h = hash3(i, 11, seed);
        double a = i * 6.2831853 / blobs + (h % 100) / 100.0;
        double d = lr * 0.45 * ((h >> 8) % 100) / 100.0;
        double br = lr * (0.45 + 0.15 * ((h >> 16) % 100) / 100.0);
        leaves.circle(cx + std::cos(a) * d, cy + std::sin(a) * d, br + 1, shade(g0, 0.55));
    }
    for (int i = 0; i < blobs; ++i) {
        // These four values have to match the first loop exactly, or the rims would no longer sit
        // around their blobs.
        uint32_t h = hash3(i, 11, seed);
        double a = i * 6.2831853 / blobs + (h % 100) / 100.0;
        double d = lr * 0.45 * ((h >> 8) % 100) / 100.0;
        double br = lr * (0.45 + 0.15 * ((h >> 16) % 100) / 100.0);
        leaves.circle(cx + std::cos(a) * d, cy + std::sin(a) * d, br, g0);
        leaves.circle(cx + std::cos(a) * d - br * 0.3, cy + std::sin(a) * d - br * 0.3, br * 0.45, shade(g0, 1.25));
    }
    if (it.variant == "flowers")
        for (int i = 0; i < 6; ++i) {
            uint32_t h = hash3(i, 12, seed);
            // Scatters within half the crown radius of the centre: a radius of 8.5 gives offsets
            // from -4 to 4. Separate bits of the hash choose x, y and colour.
            leaves.put(int(cx) + int(h % int(lr + 1)) - int(lr / 2),
                       int(cy) + int((h >> 8) % int(lr + 1)) - int(lr / 2),
                       pick(h >> 16, {"#e85a7a", "#f0d050", "#ffffff"}));
        }
}

void paint_lamp(Raster& p, Raster& o, const Item& it, Box b) {
    // The foot goes on the props layer and the arm with its head on the overlay.
    double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0;
    double r = std::max(2.0, b.w() / 2.0);
    round_shadow(p, cx, cy, r);
    disc(p, cx, cy, r, hex("#4c5258"));
    // the head leans over the lot on an arm, drawn above people
    bool left = it.variant == "left";
    int dx = left ? -9 : 9;
    o.rect(int(cx), int(cy) - 12, int(cx) + 1, int(cy) - 1, hex("#3a3f44"));
    // min and max put the ends in order for both directions: dx = -9 spans cx - 9 to cx + 1, and
    // dx = 9 spans cx to cx + 10.
    o.rect(std::min(int(cx), int(cx) + dx), int(cy) - 13, std::max(int(cx), int(cx) + dx) + 1, int(cy) - 11,
           hex("#3a3f44"));
    Box head{int(cx) + dx - 4, int(cy) - 15, int(cx) + dx + 4, int(cy) - 10};
    block(o, head, hex("#5b6268"));
    o.rect(head.x0 + 1, head.y1 - 2, head.x1 - 1, head.y1 - 1,
           it.variant == "broken" ? hex("#4a4a40") : hex("#fff1b8"));
}

// A containment cell: a steel frame around tinted glass over a lit floor, hazard paint at its
// door edge and its occupant's glow. "breached" cracks the glass and spills the glow.
void paint_cell(Raster& p, Box b, const Item& it, uint32_t seed) {
    Rgba glow = it.has_color ? it.color : hex("#7a5ad0");
    drop_shadow(p, b, 2);
    block(p, b, hex("#3a3f4a"));
    Box in = b.inset(2);
    // Too small for an interior: the steel block alone remains.
    if (in.w() <= 2 || in.h() <= 2) return;
    // A little of the glow colour tints the floor, and the grid lines take more of it, so an
    // authored colour changes the whole cell.
    fill(p, in, mix(hex("#16141f"), glow, 0.18));
    for (int y = in.y0 + 3; y < in.y1; y += 6) p.rect(in.x0, y, in.x1, y + 1, mix(hex("#16141f"), glow, 0.32));
    for (int x = in.x0 + 3; x < in.x1; x += 6) p.rect(x, in.y0, x + 1, in.y1, mix(hex("#16141f"), glow, 0.32));
    double cx = in.x0 + in.w() / 2.0, cy = in.y0 + in.h() / 2.0;
    // Two ovals, the smaller one brighter and more opaque, fade the light outwards from the dark
    // figure in the middle.
    p.ellipse(cx, cy, in.w() * 0.32, in.h() * 0.3, with_alpha(glow, 60));
    p.ellipse(cx, cy, in.w() * 0.18, in.h() * 0.17, with_alpha(shade(glow, 1.3), 110));
    p.ellipse(cx, cy + 1, 2.5, 3.5, hex("#0c0b12"));  // the occupant
    // Glass: a pale sheen down one side and a reflection streak.
    for (int y = in.y0; y < in.y1; ++y) p.put(in.x0 + 1, y, Rgba{0xd8, 0xe8, 0xf4, 70});
    p.line(in.x0 + 3, in.y1 - 4, in.x0 + 9, in.y0 + 3, Rgba{0xe8, 0xf0, 0xff, 60});
    for (int x = b.x0; x < b.x1; ++x) p.put(x, b.y1 - 1, ((x / 2) % 2) ? PAINT_YELLOW : OUTLINE);
    // The lower pair ends one row above the bottom of the box, so the hazard stripe there stays
    // unbroken.
    for (int dx : {0, b.w() - 2})
        for (int dy : {0, b.h() - 3}) p.rect(b.x0 + dx, b.y0 + dy, b.x0 + dx + 2, b.y0 + dy + 2, STEEL);
    if (it.variant == "breached") {
        uint32_t h = hash3(1, 2, seed);
        // The crack starts at a hashed column, bends at half height and ends 2 pixels left of
        // where it began.
        int x = in.x0 + int(h % uint32_t(std::max(1, in.w())));
        p.line(x, in.y0, x + 4, in.cy(), hex("#e8f0ff"));
        p.line(x + 4, in.cy(), x - 2, in.y1, hex("#e8f0ff"));
        // The spilled glow lies below the box, in front of the door edge.
        p.ellipse(b.cx(), b.y1 + 2, b.w() * 0.35, 3, with_alpha(glow, 90));
    }
}

// A round specimen tank seen from above: steel rim, lit fluid, bubbles and the thing inside.
void paint_pod(Raster& p, const Item& it, Box b, uint32_t seed) {
    Rgba fluid = it.has_color ? it.color : hex("#5ad0c0");
    double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = std::max(3.0, b.w() / 2.0);
    round_shadow(p, cx, cy, r);
    disc(p, cx, cy, r, hex("#59606b"));
    // Smaller and smaller circles, so each leaves a ring of the one before: rim, dark gap, dim
    // fluid, brighter middle.
    p.circle(cx, cy, r - 2, hex("#2a2e36"));
    p.circle(cx, cy, r - 3, shade(fluid, 0.55));
    p.circle(cx, cy, (r - 3) * 0.75, shade(fluid, 0.8));
    p.ellipse(cx, cy + 1, r * 0.28, r * 0.38, hex("#101018"));  // the specimen
    p.ellipse(cx - r * 0.05, cy - r * 0.12, r * 0.14, r * 0.12, shade(fluid, 0.45));
    for (int i = 0; i < 6; ++i) {
        uint32_t h = hash3(i, 9, seed);
        // The angle comes from h % 628 as hundredths of a radian, nearly a full turn, and the
        // distance from higher bits.
        double a = (h % 628) / 100.0, d = (r - 5) * ((h >> 10) % 100) / 100.0;
        p.circle(cx + std::cos(a) * d, cy + std::sin(a) * d, 0.9, with_alpha(shade(fluid, 1.5), 200));
    }
    // The angles run from 3.6 to 4.68 radians. With y pointing down that is the upper left arc,
    // where the other highlights lie too.
    for (int i = 0; i < 10; ++i) {
        double a = 3.6 + i * 0.12;
        p.put(int(cx + std::cos(a) * (r - 3)), int(cy + std::sin(a) * (r - 3)), Rgba{0xf0, 0xf8, 0xff, 150});
    }
    for (int i = 0; i < 4; ++i) {
        double a = i * 1.5707963 + 0.7853982;
        p.circle(cx + std::cos(a) * (r - 1), cy + std::sin(a) * (r - 1), 1.0, STEEL);
    }
    if (it.variant == "breached") {
        p.line(int(cx), int(cy - r + 2), int(cx + r * 0.4), int(cy), hex("#e8f0ff"));
        p.ellipse(cx + r * 0.6, cy + r * 0.8, r * 0.5, r * 0.25, with_alpha(fluid, 110));
    }
}

// A control console: a dark desk with a row of lit screens and banks of indicator lights.
void paint_console(Raster& p, Box b, const Item& it, uint32_t seed) {
    drop_shadow(p, b, 2);
    block(p, b, it.has_color ? it.color : hex("#2f3640"));
    Box in = b.inset(2);
    if (in.w() <= 2 || in.h() <= 2) return;
    bool alert = it.variant == "alert";
    int n = std::max(1, in.w() / 16);
    for (int i = 0; i < n; ++i) {
        // Screens divide the width evenly, one for every 16 pixels; the 3 taken off the width
        // below leave a gap between them.
        int x = in.x0 + 1 + i * in.w() / n;
        int w = std::max(3, in.w() / n - 3);
        Box scr{x, in.y0, x + w, in.y0 + std::max(3, in.h() / 2)};
        block(p, scr, hex("#101820"));
        // An alert turns every second screen red, starting with the second, so a console with a
        // single screen keeps its normal colour.
        Rgba glow = alert && i % 2 ? hex("#e05a4a") : pick(hash3(i, 4, seed), {"#5ad0c0", "#7fd08a", "#6fb6d8"});
        // Lines on alternate rows, shortened by 0 to 2 pixels at the right so they look like text.
        for (int y = scr.y0 + 1; y < scr.y1 - 1; y += 2)
            p.rect(scr.x0 + 1, y, scr.x1 - 1 - int(hash3(i, y, seed) % 3), y + 1, glow);
    }
    for (int x = in.x0 + 1; x < in.x1 - 1; x += 3)
        p.put(x, in.y1 - 2, pick(hash3(x, 7, seed), {"#e0a040", "#50e070", "#e05050", "#60a0e0"}));
}

void paint_box(Raster& p, Box b, const Item& it, uint32_t seed) {
    const std::string& k = it.kind;
    // Settles the body colour before anything is painted. Some kinds accept an authored colour,
    // while others, such as crates or steel kitchen units, replace it with their own.
    Rgba c = it.has_color ? it.color : hex("#8a8f94");
    if (k == "dumpster") c = it.has_color ? it.color : hex("#2f6a4a");
    if (k == "crates" || k == "boxes" || k == "pallet") c = hex("#b89064");
    if (k == "vending") c = it.has_color ? it.color : hex("#b8323a");
    if (k == "fridge" || k == "stove" || k == "prep" || k == "sink") c = STEEL;
    if (k == "locker") c = hex("#5a7a9a");
    if (k == "cabinet") c = hex("#8d9296");
    if (k == "arcade") c = it.has_color ? it.color : pick(seed, {"#3a3a8a", "#8a2a6a", "#2a6a6a", "#6a2a2a"});
    if (k == "sofa") c = it.has_color ? it.color : hex("#5a6a8a");
    if (k == "bench") c = hex("#8a6a44");
    if (k == "machine") c = hex("#9aa3a8");
    if (k == "server") c = hex("#2c2f36");
    if (k == "piano") c = hex("#1f1d22");
    if (k == "bed") c = hex("#e8e4dc");
    drop_shadow(p, b, 2);
    if (k == "crates" || k == "boxes" || k == "pallet") {
        fill(p, b, hex("#7a5a36"));
        outline(p, b);
        for (int y = b.y0 + 1; y < b.y1 - 1; y += 8)
            for (int x = b.x0 + 1; x < b.x1 - 1; x += 10) {
                // The position is hashed, so moving the stack changes which places are empty. One
                // value in seven leaves a place open to the dark base.
                uint32_t h = hash3(x, y, seed);
                if (h % 7 == 0) continue;
                // Boxes at the right and bottom are cut to stay inside the outline.
                Box bx{x, y, std::min(b.x1 - 1, x + 9), std::min(b.y1 - 1, y + 7)};
                block(p, bx, shade(c, 0.9 + 0.2 * ((h >> 4) % 100) / 100.0));
                p.rect(bx.cx(), bx.y0 + 1, bx.cx() + 1, bx.y1 - 1, hex("#d8c09a"));
            }
        return;
    }
    block(p, b, c);
    Box in = b.inset(2);
    // Boxes too small for details stay a plain block; everything below may count on an interior of
    // at least one pixel.
    if (in.w() <= 0 || in.h() <= 0) return;
    if (k == "dumpster") {
        for (int x = in.x0; x < in.x1; x += 6) p.rect(x, in.y0, x + 1, in.y1, shade(c, 0.75));
        p.rect(in.x0, in.cy(), in.x1, in.cy() + 1, shade(c, 0.6));
        p.rect(b.x0 - 1, b.y0 + 2, b.x0, b.y0 + 5, hex("#2a2a2e"));
    } else if (k == "vending") {
        fill(p, {in.x0, in.y0, in.x1, in.y1 - 3}, hex("#c8dbe6"));
        // Goods of 2 x 2 pixels on a grid of 3, kept clear of the dark slot at the bottom.
        for (int y = in.y0 + 1; y < in.y1 - 4; y += 3)
            for (int x = in.x0 + 1; x < in.x1 - 1; x += 3)
                p.rect(x, y, x + 2, y + 2, pick(hash3(x, y, seed), {"#d84a3a", "#e0b030", "#3a8ad0", "#40a050"}));
        p.rect(in.x0, in.y1 - 2, in.x1, in.y1, hex("#202228"));
    } else if (k == "arcade") {
        fill(p, {in.x0, in.y0, in.x1, in.y0 + 2}, hex("#f0d050"));  // marquee
        Box scr{in.x0 + 1, in.y0 + 3, in.x1 - 1, in.y1 - 3};
        fill(p, scr, hex("#101420"));
        // One pixel in five lights up. The colour comes from a shifted seed, so it doesn't depend
        // on the value that lit the pixel.
        for (int y = scr.y0; y < scr.y1; ++y)
            for (int x = scr.x0; x < scr.x1; ++x)
                if (hash3(x, y, seed) % 5 == 0)
                    p.put(x, y, pick(hash3(x, y, seed + 1), {"#60e0f0", "#f060c0", "#f0f060", "#60f080"}));
        p.rect(in.x0, in.y1 - 2, in.x1, in.y1, hex("#2a2a30"));
        p.put(in.x0 + 1, in.y1 - 2, hex("#e04040"));
        p.put(in.x0 + 3, in.y1 - 2, hex("#40a0e0"));
    } else if (k == "stove") {
        // Burners 7 pixels apart; the loop stops before one would run over the edge.
        for (int y = in.y0 + 2; y + 3 < in.y1; y += 7)
            for (int x = in.x0 + 2; x + 3 < in.x1; x += 7) {
                p.circle(x + 2, y + 2, 2.5, hex("#25262a"));
                p.circle(x + 2, y + 2, 1.2, hex("#b84a2a"));
            }
    } else if (k == "prep" || k == "sink") {
        fill(p, in, shade(c, 1.1));
        if (k == "sink") {
            bool horiz = in.w() >= in.h();
            int n = std::max(1, (horiz ? in.w() : in.h()) / 18);
            for (int i = 0; i < n; ++i) {
                // Basins are centred in equal parts of the longer side, one for every 18 pixels,
                // with the tap 3 above the centre.
                int u = (horiz ? in.x0 : in.y0) + (2 * i + 1) * (horiz ? in.w() : in.h()) / (2 * n);
                int x = horiz ? u : in.cx(), y = horiz ? in.cy() : u;
                p.ellipse(x, y, 4, 3, hex("#7d878e"));
                p.ellipse(x, y, 3, 2, hex("#d6dde2"));
                p.put(x, y - 3, hex("#4a4f55"));
            }
        } else {
            for (int i = 0; i < std::max(1, in.w() / 12); ++i) {
                uint32_t h = hash3(i, 3, seed);
                int x = in.x0 + 2 + i * 12;
                if (h % 3 == 0) p.rect(x, in.y0 + 1, x + 6, in.y0 + 5, hex("#e0d6b8"));  // board
                else if (h % 3 == 1) p.circle(x + 3, in.cy(), 2, hex("#5a5e64"));        // pot
                else p.circle(x + 3, in.cy(), 1.5, hex("#d04a3a"));
            }
        }
    } else if (k == "locker" || k == "cabinet" || k == "fridge") {
        bool horiz = in.w() >= in.h();
        // Doors are 12 wide on a fridge and 6 otherwise. Dividers start at one full step and
        // handles at half a step, so a handle is in the middle of its door: with step 6, dividers
        // at 6 and 12, handles at 3 and 9.
        int step = k == "fridge" ? 12 : 6;
        for (int i = step; i < (horiz ? in.w() : in.h()); i += step)
            if (horiz) p.rect(in.x0 + i, in.y0, in.x0 + i + 1, in.y1, shade(c, 0.7));
            else p.rect(in.x0, in.y0 + i, in.x1, in.y0 + i + 1, shade(c, 0.7));
        for (int i = step / 2; i < (horiz ? in.w() : in.h()); i += step)
            if (horiz) p.put(in.x0 + i, in.cy(), hex("#e0e4e8"));
            else p.put(in.cx(), in.y0 + i, hex("#e0e4e8"));
    } else if (k == "sofa") {
        bool horiz = in.w() >= in.h();
        if (horiz) {
            // The back rest lies along the top, or along the left on an upright sofa, and the
            // cushions start below or beside it.
            p.rect(b.x0, b.y0, b.x1, b.y0 + 4, shade(c, 0.75));
            for (int x = in.x0 + 1; x < in.x1 - 1; x += 12)
                block(p, {x, in.y0 + 3, std::min(in.x1 - 1, x + 11), in.y1}, shade(c, 1.08));
        } else {
            p.rect(b.x0, b.y0, b.x0 + 4, b.y1, shade(c, 0.75));
            for (int y = in.y0 + 1; y < in.y1 - 1; y += 12)
                block(p, {in.x0 + 3, y, in.x1, std::min(in.y1 - 1, y + 11)}, shade(c, 1.08));
        }
    } else if (k == "bench") {
        bool horiz = in.w() >= in.h();
        for (int i = 0; i < (horiz ? in.h() : in.w()); i += 2)
            if (horiz) p.rect(in.x0, in.y0 + i, in.x1, in.y0 + i + 1, shade(c, 0.78));
            else p.rect(in.x0 + i, in.y0, in.x0 + i + 1, in.y1, shade(c, 0.78));
    } else if (k == "server") {
        // Lights on a grid of 2 x 3 pixels, lit for one hash in three; a second hash chooses green
        // or amber.
        for (int y = in.y0; y < in.y1; y += 3)
            for (int x = in.x0; x < in.x1; x += 2)
                if (hash3(x, y, seed) % 3 == 0)
                    p.put(x, y, (hash3(x, y, seed + 4) % 2) ? hex("#50e070") : hex("#e0a040"));
    } else if (k == "machine" || k == "treadmill") {
        p.rect(in.x0 + 1, in.y0 + 1, in.x1 - 1, in.y1 - 1, hex("#2a2c30"));
        for (int y = in.y0 + 2; y < in.y1 - 1; y += 3) p.rect(in.x0 + 2, y, in.x1 - 2, y + 1, hex("#3c3f45"));
        p.rect(in.x0, in.y0, in.x1, in.y0 + 2, hex("#5ab0e0"));
    } else if (k == "bed") {
        // The pillow fills the top quarter and the blanket starts at a third, so a strip of sheet
        // shows between them. The head end is at the top whatever the shape of the box.
        p.rect(in.x0, in.y0, in.x1, in.y0 + in.h() / 4, hex("#ffffff"));
        p.rect(in.x0, in.y0 + in.h() / 3, in.x1, in.y1, hex("#5a7aa8"));
    } else {
        for (int y = in.y0; y < in.y1; ++y)
            for (int x = in.x0; x < in.x1; ++x)
                if (noise01(x, y, seed) < 0.06) p.put(x, y, shade(c, 0.85));
    }
}

void paint_round_thing(Raster& p, const Item& it, Box b, uint32_t seed) {
    double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0;
    // The lower bound keeps a tiny collider visible as a dot.
    double r = std::max(1.5, b.w() / 2.0);
    const std::string& k = it.kind;
    round_shadow(p, cx, cy, r);
    if (k == "bollard") {
        disc(p, cx, cy, r, hex("#e0b83a"));
        p.rect(int(cx - r + 1), int(cy), int(cx + r), int(cy) + 1, hex("#2a2a2e"));
    } else if (k == "bin") {
        disc(p, cx, cy, r, hex("#3d4a46"));
        p.circle(cx, cy, r * 0.55, hex("#2a3330"));
    } else if (k == "fountain") {
        disc(p, cx, cy, r, hex("#b8b3a6"));
        // Water with a stone centre; the 12 light pixels stand 30 degrees apart at 0.55 of the
        // radius, outside the stone at 0.3.
        p.circle(cx, cy, r - 3, hex("#3d8ab4"));
        p.circle(cx, cy, r * 0.3, hex("#b8b3a6"));
        for (int i = 0; i < 12; ++i) {
            double a = i * 0.5236;
            p.put(int(cx + std::cos(a) * r * 0.55), int(cy + std::sin(a) * r * 0.55), hex("#cde8f4"));
        }
    } else if (k == "stool") {
        disc(p, cx, cy, r, it.has_color ? it.color : hex("#a3343a"));
    } else if (k == "hydrant") {
        disc(p, cx, cy, r, hex("#c8342e"));
        p.circle(cx, cy, r * 0.4, hex("#e8e0d0"));
    } else if (k == "toilet") {
        // Built from ellipses instead of disc because it is narrower than it is long. The tank
        // comes last and covers the back of the bowl.
        p.ellipse(cx, cy + 1, r * 0.8, r, OUTLINE);
        p.ellipse(cx, cy + 1, r * 0.8 - 1, r - 1, hex("#f2f2ee"));
        p.ellipse(cx, cy + 2, r * 0.4, r * 0.5, hex("#b8d4e0"));
        p.rect(int(cx - r * 0.8), int(cy - r), int(cx + r * 0.8), int(cy - r * 0.4), hex("#e4e4de"));
    } else {
        // Kinds without a branch become a plain disc, coloured by the author or by seed.
        disc(p, cx, cy, r, it.has_color ? it.color : pick(seed, {"#8a8f94", "#6a7a8a", "#9a8a6a"}));
    }
}

void paint_overlay_decor(Raster& o, const Item& it, uint32_t seed) {
    Box b = box_of(it);
    const std::string& k = it.kind;
    if (k == "awning") {
        Rgba c = it.has_color ? it.color : hex("#b8323a");
        // Stripes of 5 pixels, slightly transparent so that what is below can still be made out.
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                o.put(x, y, ((x - b.x0) / 5) % 2 ? with_alpha(c, 235) : Rgba{0xee, 0xe8, 0xda, 235});
        o.rect(b.x0, b.y1 - 1, b.x1, b.y1, shade(c, 0.6));
        // One pixel under the middle of each stripe makes the scalloped edge. It lies just outside
        // the box, and so does the shadow below it.
        for (int x = b.x0; x < b.x1; x += 5) o.put(x + 2, b.y1, shade(c, 0.6));
        o.rect(b.x0, b.y1 + 1, b.x1, b.y1 + 3, Rgba{0, 0, 0, 50});
    } else if (k == "canopy") {
        Item t = it;
        t.kind = "tree";
        // A canopy is a tree whose parts all go to the overlay: the same raster is passed as both
        // the base and the leaves layer.
        paint_planter(o, t, b, seed, &o);
    } else if (k == "sign") {
        Rgba c = it.has_color ? it.color : hex("#2a4a7a");
        block(o, b, c);
        for (int x = b.x0 + 3; x < b.x1 - 3; x += 4) o.rect(x, b.cy() - 1, x + 3, b.cy() + 1, hex("#f4ecd0"));
    } else if (k == "beam") {
        fill(o, b, Rgba{0x30, 0x2a, 0x26, 200});
        o.rect(b.x0, b.y0, b.x1, b.y0 + 1, Rgba{0x60, 0x58, 0x50, 200});
    } else if (k == "string_lights") {
        for (int x = b.x0; x < b.x1; ++x) {
            // The cable sways by up to 2 pixels around the top of the box, and a bulb hangs under
            // it every 8 pixels. The height of the box has no effect.
            int y = b.y0 + int(2.5 * std::sin((x - b.x0) * 0.2));
            o.put(x, y, Rgba{0x30, 0x30, 0x30, 200});
            if ((x - b.x0) % 8 == 0)
                o.put(x, y + 1, pick(hash3(x, 0, seed), {"#ffe070", "#ff7070", "#70c0ff", "#90ff90"}));
        }
    } else if (k == "lamp_head") {
        block(o, b, hex("#5b6268"));
        o.rect(b.x0 + 1, b.y1 - 2, b.x1 - 1, b.y1 - 1, hex("#fff1b8"));
    } else {
        fill(o, b, with_alpha(it.has_color ? it.color : hex("#303038"), 180));
    }
}

// Must name the same kinds as the branches of floor_pixels. A kind missing here never reaches that
// painter through paint_item.
bool is_floor_kind(const std::string& k) {
    static const char* floors[] = {"asphalt", "concrete", "sidewalk", "tile",     "quarry", "pool_deck",
                                   "checker", "carpet",   "wood",     "linoleum", "grass",  "water",
                                   "gravel",  "roof",     "pavers",   "rubber"};
    for (auto f : floors)
        if (k == f) return true;
    return false;
}
bool is_ground_decor(const std::string& k) {
    static const char* kinds[] = {"bay_lines", "stripe", "dashes",     "crosswalk", "rug",    "mat",    "threshold",
                                  "drain",     "grate",  "manhole",    "stain",     "puddle", "crack",  "arrow",
                                  "curb",      "shadow", "accessible", "tape",      "lane",   "tracks", "sigil"};
    for (auto f : kinds)
        if (k == f) return true;
    return false;
}
bool is_overlay_decor(const std::string& k) {
    return k == "awning" || k == "canopy" || k == "sign" || k == "beam" || k == "string_lights" || k == "lamp_head";
}
// Decides the layer for polygons; other structures are sent to their layer by the tests in
// paint_item.
bool is_structure(const std::string& k) {
    return k == "wall" || k == "facade" || k == "fence" || k == "railing" || k == "counter" || k == "pillar" ||
           k == "stage" || k == "pool" || k == "kiosk" || k == "partition" || k == "bar" || k == "hedge";
}

// The order of the tests matters. Floor, ground and overlay kinds are settled first and get the
// bounding box even when the shape is a polygon or circle. Polygons come next, then built
// structures, then props.
void paint_item(const RoomArt& room, const Item& it, RoomLayers& L) {
    const std::string& k = it.kind;
    uint32_t seed = seed_of(it);
    Box b = box_of(it);
    if (is_floor_kind(k)) {
        floor_pixels(L.ground, b, it, seed);
        return;
    }
    if (is_ground_decor(k)) {
        // The props layer can be asked for, which puts a mark above the structures; any other
        // choice means the ground.
        paint_ground_decor(it.layer == Layer::Props ? L.props : L.ground, it, seed);
        return;
    }
    if (is_overlay_decor(k)) {
        paint_overlay_decor(L.overlay, it, seed);
        return;
    }
    if (it.shape == Shape::Polygon) {  // a polygon is always a built shape: paint it as wall mass
        Raster& s = is_structure(k) || k.empty() ? L.structures : L.props;
        std::vector<Point> pts;
        // Halved without rounding, unlike the boxes, so slanted edges keep their angle.
        for (auto& p : it.pts) pts.push_back({p.x / 2.0, p.y / 2.0});
        Rgba body = it.has_color ? it.color : shade(room.wall_color, 0.8);
        s.polygon(pts, OUTLINE);
        std::vector<Point> in = pts;
        // The mean of the corners serves as the middle. Each corner then moves one pixel towards
        // it on both axes, and the smaller body leaves the dark polygon as an outline: with a mean
        // of 50, x = 20 becomes 21 and 80 becomes 79. read_shape rejects polygons with fewer than
        // three points, so the division has a divisor.
        double mx = 0, my = 0;
        for (auto& p : in) mx += p.x, my += p.y;
        mx /= in.size(), my /= in.size();
        for (auto& p : in) p.x += (mx - p.x) > 0 ? 1 : -1, p.y += (my - p.y) > 0 ? 1 : -1;
        s.polygon(in, body);
        return;
    }
    if (k == "wall")
        return paint_wall(L.structures, b, it.has_color ? it.color : room.wall_color, room.trim_color, room.interior,
                          seed);
    if (k == "facade") return paint_facade(L.structures, b, it, seed);
    if (k == "fence") return paint_fence(L.structures, b, it);
    if (k == "railing") return paint_railing(L.structures, b);
    if (k == "counter" || k == "bar") return paint_counter(L.structures, b, it, seed);
    if (k == "pillar") return paint_pillar(L.structures, b);
    if (k == "stage") return paint_stage(L.structures, b, it, seed);
    if (k == "pool") return paint_pool(L.structures, b, seed);
    if (k == "kiosk") return paint_kiosk(L.structures, b);
    if (k == "partition") return paint_partition(L.structures, b);
    if (k == "hedge") {
        Item h = it;
        h.kind = "planter";
        drop_shadow(L.structures, b, 2);
        fill(L.structures, b, hex("#2f5e2c"));
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                // Halving the position gives 2 x 2 clumps of leaves.
                double n = noise01(x / 2, y / 2, seed);
                L.structures.put(x, y, n < 0.3 ? hex("#264f24") : (n > 0.75 ? hex("#4f8a40") : hex("#3a6e33")));
            }
        outline(L.structures, b, hex("#18301a"));
        return;
    }
    // From here on the item can choose the overlay instead of the props layer.
    Raster& p = it.layer == Layer::Overlay ? L.overlay : L.props;
    // Asked first: when it reports the item as painted, none of the kinds below are tried.
    if (paint_expedition_prop(it, p, seed)) return;
    if (k == "car" || k == "van" || k == "truck") return paint_car(p, b, it);
    if (k == "shelf" || k == "rack") return paint_shelf(p, b, it, seed);
    if (k == "cooler") return paint_cooler(p, b, it, seed);
    if (k == "table") return paint_table(p, it, b, seed);
    if (k == "booth") return paint_booth(p, b, it);
    if (k == "desk") return paint_desk(p, b, it, seed);
    // The overlay is passed along for the crowns of trees.
    if (k == "planter" || k == "tree" || k == "plant") return paint_planter(p, it, b, seed, &L.overlay);
    if (k == "lamp") return paint_lamp(p, L.overlay, it, b);
    if (k == "chair") return chair(p, b.cx(), b.cy(), it.has_color ? it.color : hex("#2f3340"));
    if (k == "cell") return paint_cell(p, b, it, seed);
    if (k == "pod") return paint_pod(p, it, b, seed);
    if (k == "console") return paint_console(p, b, it, seed);
    // Kinds without a painter of their own are split by shape. Rects end in paint_box, so a name
    // nobody planned for still gives a visible block.
    if (it.shape == Shape::Circle) return paint_round_thing(p, it, b, seed);
    paint_box(p, b, it, seed);
}

}  // namespace

// "wall" anywhere in the name wins, so "East_Wall_2" is a wall. Otherwise the kind is the part
// before the first underscore, in lower case: "Shelf_03" gives "shelf", and a name without an
// underscore is used whole.
std::string kind_from_name(const std::string& name) {
    std::string n;
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold for text outside ASCII.
    for (char ch : name) n += char(std::tolower(static_cast<unsigned char>(ch)));
    if (n.find("wall") != std::string::npos) return "wall";
    size_t us = n.find('_');
    return us == std::string::npos ? n : n.substr(0, us);
}

void paint_room(const RoomArt& room, RoomLayers& L) {
    // Floors go first and in list order, so a later floor covers an earlier one where they
    // overlap.
    for (const Item& f : room.floors) paint_item(room, f, L);
    // Door openings get a worn threshold on the floor and frame posts where they cut a wall.
    for (const DoorArt& d : room.doors) {
        Box b{A(d.x), A(d.y), A(d.x + d.w), A(d.y + d.h)};
        bool horiz = b.w() >= b.h();
        bool in_wall = false;
        for (const Item& it : room.items)
            if (it.solid && (it.kind == "wall" || it.kind == "facade")) {
                Box w = box_of(it);
                // An overlap test widened by 2 pixels, so a door that merely touches the wall
                // counts: a door from x = 100 still meets a wall that ends at 98. Doors away from
                // solid walls and facades are skipped.
                if (w.x0 <= b.x1 + 2 && w.x1 >= b.x0 - 2 && w.y0 <= b.y1 + 2 && w.y1 >= b.y0 - 2) in_wall = true;
            }
        if (!in_wall) continue;
        Rgba th = room.interior ? hex("#6d665a") : hex("#7c776d");
        L.ground.rect(b.x0, b.y0, b.x1, b.y1, th);
        // The scuff lines run along the longer side of the opening.
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                if ((horiz ? y : x) % 3 == 0) L.ground.put(x, y, shade(th, 0.85));
        Rgba post = shade(room.trim_color, 0.9);
        // Posts stand at the two short ends, just outside the opening: two dark pixels, then a
        // lighter strip on the one next to the door.
        if (horiz) {
            L.structures.rect(b.x0 - 2, b.y0, b.x0, b.y1, OUTLINE);
            L.structures.rect(b.x1, b.y0, b.x1 + 2, b.y1, OUTLINE);
            L.structures.rect(b.x0 - 1, b.y0, b.x0, b.y1 - 1, post);
            L.structures.rect(b.x1, b.y0, b.x1 + 1, b.y1 - 1, post);
        } else {
            L.structures.rect(b.x0, b.y0 - 2, b.x1, b.y0, OUTLINE);
            L.structures.rect(b.x0, b.y1, b.x1, b.y1 + 2, OUTLINE);
            L.structures.rect(b.x0, b.y0 - 1, b.x1 - 1, b.y0, post);
            L.structures.rect(b.x0, b.y1, b.x1 - 1, b.y1 + 1, post);
        }
    }
    // Items come last and in list order. Within one layer a later item covers an earlier one, and
    // it also covers the door posts where it overlaps them.
    for (const Item& it : room.items) paint_item(room, it, L);
}

}  // namespace forge
