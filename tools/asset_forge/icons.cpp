/*
 * Paints every item icon in code on its own small raster, with no source images to load. A table
 * pairs each icon id with a painter function, and paint_item_icons walks it in order: fresh
 * raster, Pen around it, painter, then finish for outline and shadow. Painters work back to front,
 * so a later call covers an earlier one, and many rely on that to hide joints and loose ends. They
 * leave the outline to finish, which derives it from the alpha they leave behind, so a one-pixel
 * gap between two shapes turns into an ink line. Pistols, vests and sneakers each share a base
 * shape that their painters recolour or build on.
 */
#include "icons.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace forge {
namespace {

const Rgba INK = INK_OUTLINE;  // the outline every room prop carries
// Alpha 110 lies above the cutoff of 40 that finish uses for solid pixels, so a shadow pixel
// already written would itself count as artwork. That is why finish gathers its pixels before
// writing them.
const Rgba SHADOW{0x08, 0x0a, 0x10, 110};

// Shared materials, so items of one kind read as one family.
const Rgba GUNMETAL = hex("#4a5258");
const Rgba GUNMETAL_DARK = hex("#30363b");
const Rgba STEEL = hex("#a9b0b6");
const Rgba STEEL_LIGHT = hex("#dfe4e6");
const Rgba WOOD = hex("#8a5a36");
const Rgba RUBBER = hex("#26292e");
const Rgba BRASS = hex("#d8b04a");
const Rgba LEATHER = hex("#6b4a31");

// Painting helpers on the 32 x 32 grid; boxes are [x0, x1) x [y0, y1).
struct Pen {
    // Borrowed, not owned: the raster has to outlive the pen. The methods can be const and still
    // draw because constness does not reach through the reference. Painters also go through it
    // directly for frame, which has no wrapper here.
    Raster& r;

    void box(int x0, int y0, int x1, int y1, Rgba c) const { r.rect(x0, y0, x1, y1, c); }
    // A box lit from the top left: a light first row, a dark last row.
    void block(int x0, int y0, int x1, int y1, Rgba c) const {
        box(x0, y0, x1, y1, c);
        // Below three rows the highlight and the dark row would leave nothing of the base colour,
        // so thin boxes stay flat. At exactly three rows the result is one light, one plain and
        // one dark row.
        if (y1 - y0 >= 3) {
            box(x0, y0, x1, y0 + 1, shade(c, 1.25));
            box(x0, y1 - 1, x1, y1, shade(c, 0.72));
        }
    }
    void px(int x, int y, Rgba c) const { r.put(x, y, c); }
    // Cuts a round hole back to transparent (key rings, pull rings).
    void hole(double cx, double cy, double rad) const {
        // Tests pixel centres, hence the 0.5. With hole(10, 6, 1.6), pixel (8, 5) has its centre
        // 1.58 away and is cleared, while (8, 4) at 2.12 stays. Whatever was painted inside the
        // radius is lost, so call this before painting anything that should show there. It uses
        // set because the transparent value has to replace the pixel; blending alpha 0 over it
        // would change nothing.
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= rad) r.set(x, y, Rgba{0, 0, 0, 0});
    }
    void line(int x0, int y0, int x1, int y1, Rgba c) const { r.line(x0, y0, x1, y1, c); }
    void disc(double cx, double cy, double rad, Rgba c) const { r.circle(cx, cy, rad, c); }
    void oval(double cx, double cy, double rx, double ry, Rgba c) const { r.ellipse(cx, cy, rx, ry, c); }
    void poly(std::initializer_list<Point> pts, Rgba c) const { r.polygon(std::vector<Point>(pts), c); }
    // A straight bar of the given thickness between two points (art-pixel coordinates).
    void bar(double x0, double y0, double x1, double y1, double thick, Rgba c) const {
        // The lower limit on the length avoids a division by zero when both ends coincide; the
        // quad then collapses to a point.
        const double dx = x1 - x0, dy = y1 - y0, len = std::max(1e-6, std::hypot(dx, dy));
        // Half the thickness along the normal, added on one side and subtracted on the other. For
        // (16, 20) to (16, 24) at thickness 3 this gives nx = -1.5 and ny = 0, so the quad spans x
        // 14.5 to 17.5. The ends are square and do not reach past the two points.
        const double nx = -dy / len * thick / 2, ny = dx / len * thick / 2;
        r.polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
    }
    // An arc of a ring as short bars.
    void arc(double cx, double cy, double rad, double from, double to, double thick, Rgba c) const {
        // Angles are in radians and y grows downward, so PI to 2 PI runs over the top. Each bar
        // covers about 1.5 pixels of arc: the headphones band, radius 11 over PI, gets 23 steps.
        // Short arcs are raised to six, as with the outer waves of incident_beacon, which would
        // get five.
        const int steps = std::max(6, int(std::abs(to - from) * rad / 1.5));
        for (int i = 0; i < steps; ++i) {
            const double a0 = from + (to - from) * i / steps, a1 = from + (to - from) * (i + 1) / steps;
            bar(cx + std::cos(a0) * rad, cy + std::sin(a0) * rad, cx + std::cos(a1) * rad, cy + std::sin(a1) * rad,
                thick, c);
        }
    }
};

constexpr double PI = 3.14159265358979323846;

// The sticker finish every icon gets: an ink outline round the whole silhouette and a short drop
// shadow down and right, as the room props have.
void finish(Raster& r) {
    const int w = r.width(), h = r.height();
    // Coordinates outside the raster count as empty, so neighbours can be tested at the border
    // without reading out of range. The lowest alpha a painter passes is 90, so glows and glass
    // count as solid too and receive an outline.
    auto solid = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && r.get(x, y).a > 40; };
    // Positions are collected first and written after the scan. Inking during the scan would let a
    // new ink pixel qualify its right and lower neighbours, and the outline would spread. Only the
    // four direct neighbours count, which keeps diagonal corners thin. The inside of a hole is
    // outlined by the same rule. Art touching the raster border gets no ink on that side, so
    // painters leave a free column or row: the shotgun barrel stops at x 30.
    std::vector<Point> edge;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!solid(x, y) && (solid(x - 1, y) || solid(x + 1, y) || solid(x, y - 1) || solid(x, y + 1)))
                edge.push_back({double(x), double(y)});
    for (const Point& p : edge) r.set(int(p.x), int(p.y), INK);
    // Runs after the ink is written, so the outline casts the shadow and is not overwritten by it.
    // The loops start at 1 because each pixel looks up and left. Writing at once would make each
    // shadow pixel cast another, drawing a diagonal streak to the border.
    std::vector<Point> shade_px;
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x)
            if (!solid(x, y) && solid(x - 1, y - 1)) shade_px.push_back({double(x), double(y)});
    for (const Point& p : shade_px) r.set(int(p.x), int(p.y), SHADOW);
}

// ---------------------------------------------------------------- tools

void flashlight(Pen& p) {
    const Rgba body = hex("#3b4046");
    p.bar(5, 26, 18, 13, 6, body);
    p.bar(6, 25, 17, 14, 2, shade(body, 1.35));
    for (int i = 0; i < 3; ++i) p.bar(7 + i * 3, 23 - i * 3, 8 + i * 3, 24 - i * 3, 6.5, shade(body, 0.7));
    p.poly({{15, 11}, {21, 5}, {27, 11}, {21, 17}}, hex("#5a6168"));
    // Lies along the upper right side of the diamond just painted, from its top corner to its
    // right corner, so the lens faces the way the barrel points.
    p.bar(21, 5, 27, 11, 2.5, hex("#f6eda6"));
    p.px(12, 17, hex("#e0883a"));
    p.px(13, 16, hex("#e0883a"));
    for (int i = 0; i < 3; ++i) p.px(27 + i, 4 - i + i, with_alpha(hex("#f6eda6"), 200 - i * 50));
    p.line(26, 3, 28, 1, with_alpha(hex("#f6eda6"), 180));
    p.line(29, 8, 31, 7, with_alpha(hex("#f6eda6"), 180));
}

void bolt_cutters(Pen& p) {
    const Rgba grip = hex("#c8432f");
    p.bar(4, 25, 15, 15, 3.5, grip);
    p.bar(8, 29, 17, 18, 3.5, shade(grip, 0.85));
    p.bar(5, 24, 13, 16, 1, shade(grip, 1.3));
    p.bar(14, 16, 19, 12, 3, STEEL);
    p.bar(16, 18, 21, 14, 3, shade(STEEL, 0.85));
    // The pivot covers the crossing of the handles and jaw arms, so it follows them; the blades
    // come later and may overlap it.
    p.disc(18.5, 15, 2.6, GUNMETAL);
    p.px(18, 14, STEEL_LIGHT);
    p.poly({{19, 12}, {27, 4}, {28, 7}, {21, 14}}, STEEL);
    p.poly({{21, 15}, {28, 8}, {29, 10}, {22, 17}}, shade(STEEL, 0.8));
    p.line(20, 12, 26, 6, STEEL_LIGHT);
}

void pepper_spray(Pen& p) {
    const Rgba can = hex("#c8432f");
    p.block(10, 11, 20, 29, can);
    p.box(11, 12, 12, 28, shade(can, 1.3));
    p.box(10, 17, 20, 22, hex("#e6e2cf"));
    p.box(12, 18, 18, 19, hex("#c8432f"));
    p.box(12, 20, 16, 21, hex("#3b4046"));
    p.block(11, 7, 19, 11, RUBBER);
    p.box(14, 4, 18, 7, RUBBER);
    p.box(18, 5, 20, 6, GUNMETAL);
    // The droplets alternate between two heights and sink by one every second step through the
    // integer division: y runs 5, 3, 6, 4, 7 while x goes from 22 to 30 and alpha falls from 230
    // to 110.
    for (int i = 0; i < 5; ++i) p.px(22 + i * 2, 5 - (i % 2) * 2 + i / 2, with_alpha(hex("#f08a5a"), 230 - i * 30));
    p.px(23, 3, with_alpha(hex("#f08a5a"), 180));
    p.px(25, 7, with_alpha(hex("#f08a5a"), 160));
}

void radio(Pen& p) {
    const Rgba body = hex("#2f3a3f");
    p.box(19, 2, 22, 10, RUBBER);
    p.px(20, 2, GUNMETAL);
    p.block(9, 9, 23, 29, body);
    p.box(10, 10, 11, 28, shade(body, 1.3));
    p.box(11, 11, 21, 16, hex("#8fd18a"));
    p.box(12, 12, 17, 13, shade(hex("#8fd18a"), 0.7));
    p.box(12, 14, 19, 15, shade(hex("#8fd18a"), 0.7));
    for (int y = 18; y < 26; y += 2) p.box(12, y, 20, y + 1, shade(body, 0.6));
    p.box(13, 27, 16, 28, hex("#e2be4a"));
    p.box(7, 15, 9, 21, GUNMETAL);
    p.box(11, 6, 14, 9, hex("#d24c3c"));
}

// ---------------------------------------------------------------- melee

void baton(Pen& p) {
    const Rgba shaft = hex("#353b43");
    p.bar(11, 21, 26, 6, 3.2, shaft);
    p.bar(12, 19, 25, 6, 1, hex("#9aa3ad"));
    p.bar(4, 28, 12, 20, 5, RUBBER);
    for (int i = 0; i < 4; ++i) p.bar(5 + i * 2, 26 - i * 2, 6 + i * 2, 27 - i * 2, 5.2, hex("#4a5059"));
    p.disc(26.5, 5.5, 2.2, STEEL);
    p.px(26, 4, STEEL_LIGHT);
    p.disc(4, 28, 2.2, GUNMETAL);
}

void knife(Pen& p) {
    p.poly({{13, 19}, {26, 4}, {28, 5}, {17, 22}}, STEEL);
    // Shares the back edge of the blade but is narrower, which leaves a darker strip of steel
    // along the other edge.
    p.poly({{13, 19}, {26, 4}, {26.5, 5.5}, {15, 20}}, STEEL_LIGHT);
    p.bar(12, 19, 17, 23, 2, GUNMETAL);
    p.bar(5, 28, 14, 20, 4.5, RUBBER);
    p.px(9, 24, STEEL);
    p.px(11, 22, STEEL);
}

void medieval_sword(Pen& p) {
    p.poly({{9, 20}, {25, 3}, {29, 3}, {29, 7}, {12, 23}}, STEEL);
    p.bar(10, 21, 27, 4, 1.2, STEEL_LIGHT);
    // The guard runs at right angles to the blade and is painted over its root; the grip and
    // pommel follow, each covering the end of the part before.
    p.bar(6, 18, 14, 26, 3, hex("#d6b04a"));
    p.px(6, 18, shade(hex("#d6b04a"), 1.3));
    p.bar(5, 27, 10, 22, 3, LEATHER);
    p.disc(4, 28, 2.2, hex("#d6b04a"));
}

void scythe(Pen& p) {
    p.bar(6, 30, 22, 4, 2.6, WOOD);
    p.bar(7, 28, 21, 5, 0.9, shade(WOOD, 1.35));
    p.bar(9, 24, 13, 26, 2.5, shade(WOOD, 0.7));
    p.poly({{21, 5}, {12, 2}, {4, 4}, {1, 9}, {7, 6}, {14, 6}, {21, 9}}, STEEL);
    p.poly({{12, 3}, {5, 4}, {2, 8}, {7, 5}}, STEEL_LIGHT);
    // The socket comes last to hide where the blade meets the shaft.
    p.box(20, 4, 24, 8, GUNMETAL);
}

// ---------------------------------------------------------------- firearms

void pistol_shape(Pen& p, Rgba slide, Rgba frame, Rgba grip) {
    // Common to both pistols, which differ in colours and in what they add afterwards. The grip is
    // on the left and the muzzle on the right, with the slide ending at x 27.
    p.block(6, 9, 27, 15, slide);
    for (int x = 19; x < 25; x += 2) p.box(x, 10, x + 1, 14, shade(slide, 0.75));
    p.box(25, 8, 27, 9, slide);
    p.box(7, 15, 24, 17, frame);
    p.poly({{7, 16}, {14, 16}, {13, 28}, {5, 28}}, grip);
    p.poly({{8, 18}, {12, 18}, {11, 26}, {7, 26}}, shade(grip, 1.2));
    p.r.frame(14, 16, 20, 21, frame);
    p.px(16, 18, RUBBER);
}

void pistol(Pen& p) { pistol_shape(p, GUNMETAL, GUNMETAL_DARK, RUBBER); }

void rubber_pistol(Pen& p) {
    pistol_shape(p, hex("#e0883a"), hex("#b8652a"), hex("#3b4046"));
    // Starts at the right edge of the slide, so it sits flush with the muzzle. Moving the slide in
    // pistol_shape means moving this too.
    p.box(27, 10, 29, 14, hex("#f2c35a"));
    p.disc(30, 6, 1.9, hex("#f2c35a"));
}

void taser(Pen& p) {
    const Rgba yellow = hex("#e2c541");
    p.block(6, 10, 24, 17, yellow);
    p.box(7, 13, 23, 14, shade(yellow, 0.78));
    p.box(24, 10, 27, 17, RUBBER);
    p.poly({{8, 16}, {15, 16}, {14, 28}, {6, 28}}, RUBBER);
    p.box(8, 19, 12, 20, yellow);
    p.box(27, 11, 29, 12, STEEL);
    p.box(27, 15, 29, 16, STEEL);
    const Rgba arc = hex("#8fe8ff");
    // The prongs end before x 29, so the zigzag starts in the column just past their tips and
    // links the upper one to the lower.
    p.line(29, 11, 30, 13, arc);
    p.line(30, 13, 29, 14, arc);
    p.line(29, 14, 30, 16, arc);
    p.px(31, 9, with_alpha(arc, 180));
    p.px(31, 18, with_alpha(arc, 180));
}

void shotgun(Pen& p) {
    p.poly({{1, 17}, {9, 13}, {10, 17}, {2, 22}}, WOOD);
    p.line(2, 18, 8, 15, shade(WOOD, 1.3));
    p.block(9, 12, 17, 17, GUNMETAL);
    p.box(17, 12, 31, 14, GUNMETAL_DARK);
    // The barrel is two rows high, too thin for block to shade, so its light upper row is painted
    // by hand.
    p.box(17, 12, 31, 13, STEEL);
    p.block(19, 14, 27, 17, shade(WOOD, 1.1));
    for (int x = 20; x < 27; x += 2) p.box(x, 15, x + 1, 16, shade(WOOD, 0.75));
    p.r.frame(11, 17, 15, 20, GUNMETAL_DARK);
}

void uzi(Pen& p) {
    p.block(7, 10, 24, 17, GUNMETAL);
    p.box(8, 11, 23, 12, shade(GUNMETAL, 1.3));
    p.box(24, 12, 29, 15, GUNMETAL_DARK);
    p.box(16, 8, 19, 10, GUNMETAL_DARK);
    p.block(13, 17, 17, 30, RUBBER);
    p.box(14, 27, 16, 29, GUNMETAL);
    p.r.frame(17, 17, 21, 21, GUNMETAL_DARK);
    // Three thin boxes form an open stock whose 4 x 4 gap, x 3 to 6 and y 13 to 16, stays
    // transparent. In finish the ink takes the rim of that gap and the shadow three of the four
    // pixels left, so only (5, 15) stays clear. A smaller gap would soon fill up.
    p.box(2, 12, 7, 13, STEEL);
    p.box(2, 12, 3, 18, STEEL);
    p.box(2, 17, 7, 18, STEEL);
}

void alien_blaster(Pen& p) {
    const Rgba shell = hex("#5fb08a");
    p.oval(11, 13, 7, 5, shell);
    p.oval(10, 12, 4, 2.2, shade(shell, 1.3));
    p.box(17, 11, 26, 15, shade(shell, 0.85));
    for (int x = 18; x < 26; x += 3) p.box(x, 10, x + 1, 16, hex("#c9f07a"));
    p.disc(27.5, 13, 2.5, hex("#c9f07a"));
    p.disc(27.5, 13, 1.2, hex("#f4ffd0"));
    p.poly({{8, 16}, {13, 16}, {11, 27}, {5, 27}}, hex("#3c5d57"));
    p.disc(4.5, 12, 2.6, hex("#b47ae8"));
    p.px(4, 11, hex("#e7d2ff"));
}

void rail_gun(Pen& p) {
    p.poly({{1, 18}, {8, 14}, {9, 18}, {3, 22}}, GUNMETAL_DARK);
    p.block(8, 12, 17, 19, hex("#39444c"));
    p.box(17, 11, 31, 13, GUNMETAL);
    p.box(17, 17, 31, 19, GUNMETAL);
    // The dark channel, the glow and the bright core are nested boxes, each painted inside the
    // last. The coils at x 20, 24 and 28 follow, so the beam seems to pass behind them.
    p.box(17, 13, 31, 17, hex("#12262c"));
    p.box(18, 14, 31, 16, hex("#56e2f0"));
    p.box(19, 15, 30, 16, hex("#d2fbff"));
    for (int x = 20; x < 30; x += 4) p.box(x, 10, x + 2, 20, hex("#b86a3a"));
    p.box(10, 14, 15, 16, hex("#56e2f0"));
    p.poly({{10, 19}, {14, 19}, {12, 26}, {8, 26}}, RUBBER);
}

void grenade_launcher(Pen& p) {
    const Rgba olive = hex("#5c6b3e");
    p.poly({{1, 19}, {7, 15}, {8, 19}, {2, 23}}, RUBBER);
    p.block(7, 13, 13, 20, GUNMETAL);
    p.block(12, 10, 21, 22, olive);
    for (int y = 12; y < 21; y += 3) p.box(13, y, 20, y + 1, shade(olive, 0.7));
    p.block(21, 11, 30, 17, GUNMETAL);
    p.disc(29.5, 14, 2.2, RUBBER);
    p.poly({{9, 20}, {12, 20}, {11, 27}, {7, 27}}, RUBBER);
    p.box(22, 17, 26, 20, RUBBER);
}

// ---------------------------------------------------------------- explosives

void dynamite(Pen& p) {
    const Rgba red = hex("#c8432f");
    for (int i = 0; i < 3; ++i) {
        // Sticks are five wide on a step of six, at x 8, 14 and 20. The empty columns 13 and 19
        // are filled with ink by finish, which separates the sticks; the two bands painted later
        // bridge them.
        const int x = 8 + i * 6;
        p.block(x, 11, x + 5, 29, red);
        p.box(x + 1, 12, x + 2, 28, shade(red, 1.35));
    }
    p.box(8, 15, 25, 17, RUBBER);
    p.box(8, 23, 25, 25, RUBBER);
    p.line(16, 11, 16, 7, hex("#e6e2cf"));
    p.line(16, 7, 19, 4, hex("#e6e2cf"));
    p.disc(20.5, 3, 1.8, hex("#ffb15c"));
    p.px(20, 2, hex("#fff2a0"));
    p.px(23, 1, with_alpha(hex("#ffb15c"), 200));
    p.px(22, 5, with_alpha(hex("#ffb15c"), 160));
}

void grenade(Pen& p) {
    const Rgba olive = hex("#5f6e3a");
    p.oval(15, 19, 8.5, 9.5, olive);
    for (int y = 12; y < 29; y += 4) p.box(7, y, 24, y + 1, shade(olive, 0.72));
    p.box(14, 10, 16, 29, shade(olive, 0.72));
    p.oval(12, 15, 2.5, 2, shade(olive, 1.35));
    p.block(12, 6, 19, 10, GUNMETAL);
    p.bar(18, 7, 24, 14, 2, STEEL);
    p.r.circle(10, 6, 2.8, STEEL);
    // Leaves a ring about 1.2 pixels wide. The radius stops short of the fuse block at x 12, so
    // the cut does not bite into it.
    p.hole(10, 6, 1.6);
}

// ---------------------------------------------------------------- wearables and gear

void vest_base(Pen& p, Rgba body, bool plates) {
    p.poly({{6, 6}, {11, 4}, {13, 9}, {19, 9}, {21, 4}, {26, 6}, {25, 29}, {7, 29}}, body);
    p.box(7, 6, 9, 28, shade(body, 1.2));
    // Callers that pass false paint their own chest panel over the body instead. Straps, labels
    // and panels have to follow this call, or the body would cover them.
    if (plates) p.block(11, 12, 21, 26, shade(body, 1.35));
}

void ballistic_vest(Pen& p) {
    const Rgba navy = hex("#34405a");
    vest_base(p, navy, true);
    p.box(7, 17, 25, 19, hex("#23293a"));
    p.box(7, 23, 25, 25, hex("#23293a"));
    p.box(19, 17, 22, 19, STEEL);
    p.box(19, 23, 22, 25, STEEL);
    p.block(11, 11, 16, 15, hex("#e6e2cf"));
    p.box(12, 13, 15, 14, hex("#8a96a8"));
}

void trauma_plates(Pen& p) {
    const Rgba body = hex("#39464c");
    vest_base(p, body, false);
    p.block(10, 11, 22, 26, hex("#69767a"));
    p.box(11, 15, 21, 16, hex("#b8c0b6"));
    p.box(11, 20, 21, 21, hex("#b8c0b6"));
    // Uses the same bounds as the plate, so the dark border replaces the light and dark rows that
    // block gave it.
    p.r.frame(10, 11, 22, 26, hex("#2a3337"));
}

void slapme_corvane(Pen& p) {
    const Rgba body = hex("#4b5960");
    vest_base(p, body, false);
    p.block(11, 12, 21, 24, hex("#d8cf63"));
    p.box(12, 15, 20, 16, hex("#242b2e"));
    p.box(12, 18, 20, 19, hex("#242b2e"));
    p.box(14, 21, 18, 22, hex("#242b2e"));
    p.px(15, 13, hex("#242b2e"));
    p.px(16, 13, hex("#242b2e"));
}

void gun_sling(Pen& p) {
    // The angle runs past 2 PI so that the strap is one sweep: from the lower left, up over the
    // top and down to 0.2 PI on the right. That end, near (23, 21), is hidden by the block painted
    // next.
    p.arc(14, 15, 11, PI * 0.65, PI * 2.2, 3.2, hex("#7d674b"));
    p.arc(14, 15, 11, PI * 0.9, PI * 1.5, 1, shade(hex("#7d674b"), 1.3));
    p.block(19, 8, 24, 24, hex("#30383c"));
    p.box(20, 12, 23, 13, STEEL);
    p.box(20, 18, 23, 19, STEEL);
    p.block(21, 23, 29, 27, hex("#1b2225"));
    p.px(27, 25, STEEL);
}

void body_camera(Pen& p) {
    p.box(13, 4, 19, 8, GUNMETAL);
    p.block(7, 8, 25, 26, hex("#2a2f35"));
    p.box(8, 9, 24, 10, hex("#4a535b"));
    p.disc(16, 17, 5.5, GUNMETAL_DARK);
    p.disc(16, 17, 4, hex("#1a2a3a"));
    p.disc(16, 17, 2.2, hex("#3f6f9a"));
    p.px(14, 15, hex("#cfe6ff"));
    p.disc(21.5, 12, 1.3, hex("#ef4b4b"));
    p.box(9, 23, 14, 24, hex("#e6e2cf"));
}

void golf_keys(Pen& p) {
    p.r.circle(10, 10, 5.5, BRASS);
    p.hole(10, 10, 4);
    p.bar(13, 13, 24, 24, 3, BRASS);
    p.box(20, 22, 22, 27, BRASS);
    p.box(23, 19, 27, 21, BRASS);
    p.bar(14, 12, 22, 20, 1, shade(BRASS, 1.3));
    p.bar(12, 14, 10, 26, 2.5, STEEL);
    p.box(8, 23, 10, 27, STEEL);
    p.disc(23, 8, 4.5, hex("#f2f0e6"));
    p.px(22, 7, hex("#c9c5b8"));
    p.px(24, 9, hex("#c9c5b8"));
    p.px(22, 10, hex("#c9c5b8"));
    p.box(25, 1, 26, 6, RUBBER);
    p.poly({{26, 1}, {30, 2.5}, {26, 4}}, hex("#d24c3c"));
}

void cctv_drone(Pen& p) {
    for (const Point& c : {Point{6, 8}, Point{26, 8}, Point{6, 22}, Point{26, 22}}) {
        // Each arm starts at the centre of the body, and the rotor then covers its outer end. The
        // body is painted after the loop to hide where the four arms meet.
        p.bar(16, 15, c.x, c.y, 2, GUNMETAL_DARK);
        p.oval(c.x, c.y, 5, 1.8, with_alpha(hex("#a9b0b6"), 220));
        p.disc(c.x, c.y, 1.2, RUBBER);
    }
    p.block(11, 11, 21, 19, hex("#dfe4e6"));
    p.box(12, 12, 20, 13, hex("#ffffff"));
    p.disc(16, 21, 2.8, RUBBER);
    p.disc(16, 21, 1.4, hex("#3f6f9a"));
    p.px(13, 16, hex("#ef4b4b"));
}

void sneaker(Pen& p, Rgba upper, Rgba accent) {
    // The upper ends at y 24, where the sole begins, so the two join without a gap. Both sneaker
    // items use this shape and differ only in the two colours.
    p.poly({{3, 14}, {12, 12}, {16, 16}, {28, 19}, {29, 24}, {3, 24}}, upper);
    p.box(4, 15, 11, 16, shade(upper, 1.2));
    p.box(3, 24, 30, 27, hex("#e6e2cf"));
    p.box(3, 26, 30, 27, hex("#242b2e"));
    p.box(2, 12, 6, 17, shade(upper, 0.82));
    p.bar(9, 22, 22, 17, 1.6, accent);
    for (int i = 0; i < 3; ++i) p.px(13 + i * 2, 14 + i, hex("#f2f0e6"));
}

void gucci_sneakers(Pen& p) { sneaker(p, hex("#d6b06a"), hex("#3f7a4a")); }
void zephyrs(Pen& p) { sneaker(p, hex("#d7d3c8"), hex("#4fb3c2")); }

void grip_gloves(Pen& p) {
    const Rgba leather = hex("#5b4a39");
    p.block(6, 14, 19, 28, leather);
    // The fingers reach one row into the palm, which starts at y 14, so they join it. Columns 13
    // and 18 stay empty above the palm and become the ink lines between the fingers.
    p.block(9, 4, 13, 15, shade(leather, 1.08));
    p.block(14, 6, 18, 15, shade(leather, 1.04));
    p.block(19, 9, 22, 17, leather);
    p.bar(5, 16, 2, 22, 3.5, shade(leather, 0.9));
    for (int y : {17, 21, 25}) p.box(8, y, 17, y + 1, hex("#d5c66d"));
    p.box(6, 26, 19, 28, hex("#2a241d"));
}

void incident_capacitor(Pen& p) {
    p.disc(16, 16, 14, hex("#1d3038"));
    p.arc(16, 16, 12.5, 0, PI * 2, 2, hex("#75e7ff"));
    // Starting at a negative angle and ending at 1.25 PI leaves the ring open at the top, where
    // the bolt enters.
    p.arc(16, 16, 8, -0.2 * PI, 1.25 * PI, 1.5, hex("#dce870"));
    p.poly({{18.5, 5}, {11, 17.5}, {15.5, 17.5}, {13, 27}, {21.5, 14}, {17, 14}, {20, 5}}, hex("#f4e36f"));
}

void incident_beacon(Pen& p) {
    const Rgba teal = hex("#79d7d0");
    // The waves come in pairs mirrored about 1.5 PI, straight up: 1.15 to 1.35 answers 1.65 to
    // 1.85. When changing one side, keep the two matching angles adding up to 3 PI.
    p.arc(16, 14, 12, PI * 1.15, PI * 1.35, 1.2, with_alpha(teal, 200));
    p.arc(16, 14, 12, PI * 1.65, PI * 1.85, 1.2, with_alpha(teal, 200));
    p.arc(16, 14, 8.5, PI * 1.12, PI * 1.38, 1.2, teal);
    p.arc(16, 14, 8.5, PI * 1.62, PI * 1.88, 1.2, teal);
    p.oval(16, 16, 5, 6, teal);
    p.oval(14.5, 14, 1.5, 2.5, hex("#e2fffb"));
    p.block(9, 20, 23, 25, GUNMETAL);
    p.block(7, 25, 25, 29, GUNMETAL_DARK);
    p.px(11, 22, hex("#ef4b4b"));
}

void containment_projector(Pen& p) {
    const Rgba violet = hex("#ba8cff");
    // Although translucent, the field counts as solid in finish, so the ink runs round the hexagon
    // and no shadow falls inside it.
    p.poly({{16, 3}, {24, 7.5}, {24, 16.5}, {16, 21}, {8, 16.5}, {8, 7.5}}, with_alpha(violet, 120));
    p.poly({{16, 6}, {21, 9}, {21, 15}, {16, 18}, {11, 15}, {11, 9}}, with_alpha(shade(violet, 1.3), 150));
    p.bar(16, 20, 16, 24, 3, violet);
    p.block(8, 22, 24, 29, hex("#3b3552"));
    p.box(10, 24, 22, 25, violet);
    p.px(21, 27, hex("#dfe970"));
}

void executive_override(Pen& p) {
    const Rgba gold = hex("#efc85e");
    p.block(4, 9, 28, 25, hex("#2a2530"));
    p.box(4, 12, 28, 15, gold);
    p.block(7, 17, 13, 22, shade(gold, 0.95));
    p.box(9, 17, 10, 22, shade(gold, 0.7));
    p.box(7, 19, 13, 20, shade(gold, 0.7));
    p.disc(22, 20, 3, hex("#d24c3c"));
    p.px(21, 19, hex("#ff9a8a"));
}

void wizard_focus(Pen& p) {
    p.bar(16, 29, 16, 18, 3, WOOD);
    p.poly({{10, 17}, {22, 17}, {19, 21}, {13, 21}}, BRASS);
    p.disc(16, 11, 7, hex("#7b4fd0"));
    p.disc(14, 9, 3, hex("#b48cff"));
    p.px(13, 8, hex("#f0e6ff"));
    // Stray sparks are outlined like any other shape: a lone pixel such as (5, 6) gets ink on its
    // four sides and then a shadow, so it ends up larger than the one pixel painted here.
    p.px(26, 4, hex("#f4e36f"));
    p.px(25, 3, with_alpha(hex("#f4e36f"), 150));
    p.px(27, 5, with_alpha(hex("#f4e36f"), 150));
    p.px(5, 6, hex("#b48cff"));
    p.px(7, 3, with_alpha(hex("#f4e36f"), 200));
}

void ammo_belt(Pen& p) {
    const Rgba strap = hex("#6b4a31");
    for (int i = 0; i < 5; ++i) {
        // The rounds climb 2.6 for every 4.6 across, close to the slope of the strap. Their lower
        // ends therefore stay within its width, and the strap, painted after the loop, covers all
        // five.
        const double x = 7 + i * 4.6, y = 22.5 - i * 2.6;
        p.bar(x, y, x - 2.6, y - 8, 3, BRASS);
        p.bar(x - 0.8, y - 1, x - 2.2, y - 6, 0.8, shade(BRASS, 1.3));
        p.disc(x - 2.9, y - 8.6, 1.4, hex("#b86a3a"));
    }
    p.bar(2, 26, 30, 11, 5, strap);
    p.bar(3, 24, 29, 10, 1, shade(strap, 1.3));
    p.block(22, 11, 28, 18, STEEL);
    p.box(24, 13, 26, 16, shade(STEEL, 0.6));
}

void ufo_beacon(Pen& p) {
    p.oval(16, 12, 6, 5, with_alpha(hex("#8fe6a8"), 230));
    p.oval(14.5, 10.5, 2, 1.5, hex("#e6ffe9"));
    // The hull is painted over the dome, hiding its lower part so that it seems to rise out of the
    // saucer.
    p.oval(16, 16, 13, 4.5, hex("#a9b0b6"));
    p.oval(16, 15, 12, 2.5, hex("#cfd5d8"));
    for (int x = 6; x <= 26; x += 5) p.px(x, 17, hex("#f4e36f"));
    p.poly({{11, 20}, {21, 20}, {25, 30}, {7, 30}}, with_alpha(hex("#8fe6a8"), 90));
}

void headphones(Pen& p) {
    p.arc(16, 17, 11, PI, PI * 2, 3, RUBBER);
    p.arc(16, 17, 11, PI * 1.2, PI * 1.5, 1, hex("#555b63"));
    // The cups start at y 15, above the ends of the headband at (5, 17) and (27, 17), and cover
    // them.
    p.block(3, 15, 9, 27, hex("#2f3a3f"));
    p.block(23, 15, 29, 27, hex("#2f3a3f"));
    p.box(4, 17, 8, 25, hex("#79ddd4"));
    p.box(24, 17, 28, 25, hex("#79ddd4"));
    p.box(5, 19, 7, 23, hex("#2f3a3f"));
    p.box(25, 19, 27, 23, hex("#2f3a3f"));
}

struct Painter {
    const char* id;
    // A plain function pointer lets the table be constexpr, which a std::function member would
    // prevent. Painters therefore carry no state and draw only through the pen they are given.
    void (*paint)(Pen&);
};

// The 36 items of the depot, in the order the state layer lists their icons.
constexpr Painter PAINTERS[] = {
    {"flashlight", flashlight},
    {"bolt_cutters", bolt_cutters},
    {"pepper_spray", pepper_spray},
    {"radio", radio},
    {"baton", baton},
    {"taser", taser},
    {"pistol", pistol},
    {"shotgun", shotgun},
    {"uzi", uzi},
    {"knife", knife},
    {"rubber_pistol", rubber_pistol},
    {"alien_blaster", alien_blaster},
    {"rail_gun", rail_gun},
    {"dynamite", dynamite},
    {"grenade", grenade},
    {"medieval_sword", medieval_sword},
    {"ballistic_vest", ballistic_vest},
    {"slapme_corvane", slapme_corvane},
    {"gun_sling", gun_sling},
    {"body_camera", body_camera},
    {"golf_keys", golf_keys},
    {"cctv_drone", cctv_drone},
    {"gucci_sneakers", gucci_sneakers},
    {"zephyrs", zephyrs},
    {"incident_capacitor", incident_capacitor},
    {"incident_beacon", incident_beacon},
    {"containment_projector", containment_projector},
    {"executive_override", executive_override},
    {"scythe", scythe},
    {"grenade_launcher", grenade_launcher},
    {"wizard_focus", wizard_focus},
    {"ammo_belt", ammo_belt},
    {"ufo_beacon", ufo_beacon},
    {"headphones", headphones},
    {"grip_gloves", grip_gloves},
    {"trauma_plates", trauma_plates},
};

}  // namespace

std::vector<ItemIcon> paint_item_icons() {
    std::vector<ItemIcon> icons;
    for (const Painter& painter : PAINTERS) {
        // Only the id is given, so the art begins as its own default raster and nothing carries
        // over from the previous icon.
        ItemIcon icon{painter.id};
        Pen pen{icon.art};
        painter.paint(pen);
        // Run exactly once, after the painter is done. A second pass would take the ink and shadow
        // for artwork and outline them again, and anything painted later would have no outline.
        finish(icon.art);
        // The pen still refers to the raster moved from here, so no drawing may follow this line.
        icons.push_back(std::move(icon));
    }
    return icons;
}

}  // namespace forge
