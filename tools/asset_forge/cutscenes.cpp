/*
 * Paints the comic pages of two stories and writes them as PNGs, one folder per story.
 * forge_cutscenes takes the finished pages from paint_comic_pages, whose two tables pair a file
 * name with a painter function. A painter opens a PageBoard on its page, which clears it, and
 * hands over a lambda per panel; the board runs the lambda on a scratch raster in page coordinates
 * and cuts the panel's box into the page. Inside a panel, later calls cover earlier ones, so
 * statement order is depth. Specks, stars and confetti come from hashes with literal seeds, so no
 * random state is carried between calls.
 */
#include "cutscenes.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

namespace forge {
namespace {

// ---------------------------------------------------------------- palette and kit

const Rgba INK_LINE = INK_OUTLINE;
// Fills the board between panels and also stands in for pixels a panel's painter left unpainted.
const Rgba GUTTER{0x0e, 0x12, 0x15, 255};
const Rgba PAPER{0xe6, 0xe2, 0xcf, 255};
const Rgba YELLOW{0xe2, 0xbe, 0x4a, 255};
const Rgba RED{0xc2, 0x3b, 0x3b, 255};
const Rgba SKIN{0xd9, 0xa6, 0x7e, 255};
const Rgba NAVY{0x2a, 0x35, 0x52, 255};
const Rgba GLASS_BLUE{0x6f, 0x9c, 0xb4, 255};
const Rgba STEEL_GREY{0xa9, 0xb0, 0xb6, 255};

// Boxes are half-open in the pixel loops of this kit: x0 and y0 are inside, x1 and y1 are the
// first column and row outside. Boxes that share an edge value therefore meet without overlapping.
void fill(Raster& r, Box b, Rgba c) { r.rect(b.x0, b.y0, b.x1, b.y1, c); }
void outline(Raster& r, Box b, Rgba c = INK_LINE) { r.frame(b.x0, b.y0, b.x1, b.y1, c); }

void block(Raster& r, Box b, Rgba body) { shaded_block(r, b, body); }

// Three circles stacked: ink at full radius, the body one pixel smaller so a rim of ink remains,
// and a highlight up and to the left. At radius 10 the body is 9 and the highlight has radius 3,
// its centre 3 pixels left and 3 up. The highlight is kept at radius 1 or more so small discs
// still show it.
void disc(Raster& r, double cx, double cy, double rad, Rgba body) {
    r.circle(cx, cy, rad, INK_LINE);
    r.circle(cx, cy, rad - 1, body);
    r.circle(cx - rad * 0.3, cy - rad * 0.3, std::max(1.0, rad * 0.3), shade(body, 1.16));
}

// Like disc but without the highlight, which suits shapes that merge into one another, such as the
// puffs of a thought cloud.
void blob(Raster& r, double cx, double cy, double rx, double ry, Rgba body) {
    r.ellipse(cx, cy, rx, ry, INK_LINE);
    r.ellipse(cx, cy, rx - 1, ry - 1, body);
}

// Whether a pixel is speckled depends on its position and the seed alone, so the grain stays put
// from run to run. Two areas given different seeds do not repeat each other's pattern.
void dither(Raster& r, Box b, Rgba c, double amount, uint32_t seed) {
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            if (noise01(x, y, seed) < amount) r.put(x, y, c);
}

// Vertical fade from `top` to `bottom` in flat bands, checker-dithered at each seam like the room
// floors.
void sky(Raster& r, Box b, Rgba top, Rgba bottom) {
    constexpr int BANDS = 6;
    for (int y = b.y0; y < b.y1; ++y) {
        // Measured from the top of the box, from 0 to 6 at the last row; the min below keeps that
        // row in band 5. In a box 286 rows high, band 0 covers rows 0 to 47. The max avoids a
        // division by zero in a box one row high.
        const double t = double(y - b.y0) / std::max(1, b.h() - 1) * BANDS;
        const int band = std::min(BANDS - 1, int(t));
        // The last part of a band is checkered with the next one: in the 286-row box that is rows
        // 39 to 47 of band 0. The bottom band has no next colour and stays flat.
        const bool seam = t - band > 0.82 && band < BANDS - 1;
        for (int x = b.x0; x < b.x1; ++x) {
            const int k = seam && (x + y) % 2 ? band + 1 : band;
            r.set(x, y, mix(top, bottom, double(k) / (BANDS - 1)));
        }
    }
}

// Positions wrap into the box by remainder, with the max guarding against a remainder by zero when
// the box is empty. The alpha falls between 140 and 249, so the stars differ in brightness. They
// go on top of whatever is there, so a sky or window must be painted first.
void stars(Raster& r, Box b, int count, uint32_t seed) {
    for (int i = 0; i < count; ++i) {
        const int x = b.x0 + int(hash3(i, 1, seed) % uint32_t(std::max(1, b.w())));
        const int y = b.y0 + int(hash3(i, 2, seed) % uint32_t(std::max(1, b.h())));
        r.put(x, y, with_alpha(PAPER, 140 + int(hash3(i, 3, seed) % 110)));
    }
}

// A four-point sparkle.
void sparkle(Raster& r, int x, int y, int size, Rgba c) {
    for (int d = -size; d <= size; ++d) {
        r.put(x + d, y, c);
        r.put(x, y + d, c);
    }
    // The two arms have just crossed here; the centre is painted again so it is bright whatever
    // colour the arms have.
    r.put(x, y, PAPER);
}

// ---------------------------------------------------------------- lettering

struct Glyph {
    char ch;
    // One byte per row from the top, five columns wide. Bit 0x10 is the left column and 0x01 the
    // right, so a row of 0x11 would paint the two outer columns.
    uint8_t rows[7];
};

const Glyph FONT[] = {
#include "cutscene_font.inc"
};

// Small letters are turned into capitals before the search. A character without an entry gives
// nullptr, which text() must check before reading the rows.
const Glyph* glyph(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : FONT)
        if (g.ch == c) return &g;
    return nullptr;
}

// Each character takes a cell of 6 pixels, 5 for the glyph and 1 of gap, and the gap after the
// last one is dropped: RENT is 4 * 6 - 1 = 23 wide at scale 1 and 46 at scale 2. Without the empty
// case, the formula would give a negative width.
int text_width(const std::string& s, int scale) { return s.empty() ? 0 : int(s.size()) * 6 * scale - scale; }

void text(Raster& r, int x, int y, const std::string& s, Rgba c, int scale = 1) {
    for (size_t i = 0; i < s.size(); ++i) {
        const Glyph* g = glyph(s[i]);
        // A character the font lacks is left blank but keeps its cell, because gx is worked out
        // from the index and not from what was drawn. text_width counts it too, so centring still
        // agrees.
        if (!g) continue;
        const int gx = x + int(i) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row] & (0x10 >> col))
                    r.rect(gx + col * scale, y + row * scale, gx + (col + 1) * scale, y + (row + 1) * scale, c);
    }
}

// Lettering with a dark drop, readable over any background.
void title(Raster& r, int x, int y, const std::string& s, Rgba c, int scale = 1) {
    // The shadow goes first so the coloured letters lie over it. It is offset by one pixel at any
    // scale, so large titles get a proportionally thinner drop.
    text(r, x + 1, y + 1, s, INK_LINE, scale);
    text(r, x, y, s, c, scale);
}

void text_centred(Raster& r, int cx, int y, const std::string& s, Rgba c, int scale = 1, bool drop = false) {
    // The division rounds down, so an odd width sits half a pixel off centre. Nothing here wraps
    // or shrinks the string; the caller must pick a box that is wide enough.
    const int x = cx - text_width(s, scale) / 2;
    if (drop) title(r, x, y, s, c, scale);
    else text(r, x, y, s, c, scale);
}

// A speech bubble with a short wedge of a tail toward `tail`; the lines centred inside.
void bubble(Raster& r, Box b, Point tail, const std::vector<std::string>& lines, Rgba ink = INK_LINE) {
    // The tail has two possible sides. It leaves the bottom when the target is level with or under
    // the bottom edge, and the top in every other case, even for a target beside the bubble.
    const bool below = tail.y >= b.y1;
    const double edge = below ? b.y1 - 1 : b.y0;
    // The root of the tail stays 10 pixels away from the corners. std::clamp needs its low bound
    // not above its high one, so a bubble must be at least 20 pixels wide.
    const double bx = std::clamp(tail.x, double(b.x0 + 10), double(b.x1 - 10));
    const double reach = std::min(14.0, std::abs(tail.y - edge));
    const double dir = below ? 1.0 : -1.0;
    // The tail only hints at a distant speaker: it is at most 14 long and leans at most 10
    // sideways. For the dispatch bubble {60, 170, 300, 212} with a target at (470, 150), the root
    // is held at x 290 on the top edge and the tip lands at (300, 156).
    const Point tip{bx + std::clamp(tail.x - bx, -10.0, 10.0), edge + dir * reach};
    r.polygon({{bx - 6, edge}, {bx + 6, edge}, tip}, INK_LINE);
    // A slightly narrower and shorter wedge in paper colour leaves the first one showing as the
    // tail's outline.
    r.polygon({{bx - 4.5, edge}, {bx + 4.5, edge}, {tip.x - (tip.x - bx) * 0.15, tip.y - dir * 2.2}}, PAPER);
    // Two overlapping fills, one a pixel narrower and one a pixel shorter, leave the four corner
    // pixels unpainted, which rounds the bubble.
    fill(r, {b.x0 + 1, b.y0, b.x1 - 1, b.y1}, INK_LINE);
    fill(r, {b.x0, b.y0 + 1, b.x1, b.y1 - 1}, INK_LINE);
    fill(r, {b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1}, PAPER);
    if (!below) r.rect(b.x0 + 2, b.y1 - 2, b.x1 - 2, b.y1 - 1, shade(PAPER, 0.85));
    // Breaks the ink border at the root of the tail, so the paper runs from the body into the
    // wedge without a line across it.
    r.rect(int(bx - 4), int(edge) - (below ? 1 : 0), int(bx + 5), int(edge) + (below ? 1 : 2), PAPER);
    // Lines are 9 rows apart, 7 of glyph and 2 of gap, and the last gap is not counted: two lines
    // take 16 rows. The block is then centred in the box, and too many lines would spill out
    // evenly at top and bottom.
    const int total = int(lines.size()) * 9 - 2;
    int y = b.cy() - total / 2;
    for (const std::string& line : lines) {
        text_centred(r, b.cx(), y, line, ink);
        y += 9;
    }
}

// A thought cloud: puffs around a paper body, and a trail of small puffs toward `from`.
void thought(Raster& r, Box b, Point from) {
    // Three puffs lie a quarter, half and three quarters of the way from the thinker to the middle
    // of the cloud's lower edge, with radii 2, 3.5 and 5, growing toward the cloud.
    for (int i = 0; i < 3; ++i) {
        const double t = (i + 1) / 4.0;
        blob(r, from.x + (b.cx() - from.x) * t, from.y + (b.y1 - from.y) * t, 2 + i * 1.5, 2 + i * 1.5, PAPER);
    }
    // The rim puffs stick out about 5 pixels above and below the box and 6 at the sides, so the
    // caller has to leave that margin around it.
    for (int x = b.x0 + 6; x < b.x1 - 4; x += 12) {
        blob(r, x, b.y0 + 2, 8, 7, PAPER);
        blob(r, x + 4, b.y1 - 2, 8, 7, PAPER);
    }
    blob(r, b.x0 + 2, b.cy(), 8, b.h() / 2.0, PAPER);
    blob(r, b.x1 - 2, b.cy(), 8, b.h() / 2.0, PAPER);
    // Comes last to wipe out the halves of the puffs' outlines that fall inside the cloud.
    // Whatever the cloud should contain must be drawn after this call.
    fill(r, b.inset(1), PAPER);
}

// A rubber stamp: a bordered box of lettering.
void stamp(Raster& r, int cx, int y, const std::string& s, Rgba c, int scale) {
    // Three font pixels of padding on every side, scaled with the letters. HIRED at scale 3 is 87
    // wide, so its stamp is 105 by 39.
    const int w = text_width(s, scale) + 6 * scale, h = 7 * scale + 6 * scale;
    // The right edge is the left edge plus w, not cx plus half of w, so an odd width does not lose
    // a pixel. The box is only outlined, and the background shows through as it would under real
    // ink.
    const Box b{cx - w / 2, y, cx - w / 2 + w, y + h};
    outline(r, b, c);
    outline(r, b.inset(1), c);
    text_centred(r, cx, y + 3 * scale, s, c, scale);
}

// ---------------------------------------------------------------- people and mascots

struct Look {
    Rgba skin = SKIN;
    Rgba hair{0x3b, 0x2a, 0x22, 255};
    Rgba shirt{0x5d, 0x7a, 0x8c, 255};
    Rgba pants{0x34, 0x38, 0x46, 255};
    // One switch for the whole uniform: person() also adds the pocket badge for it and leaves out
    // the hair, which the cap would cover.
    bool cap = false;  // security cap with a badge
    bool tie = false;
    bool glasses = false;
};

// The pose decides when the arms are painted: Down before the torso, Up and Forward after the
// torso but before the head, and OnHead after the face so the hands lie over the hair.
enum class Arms { Down, Up, OnHead, Forward };

// A front-facing figure in the sprites' build: big head, short body, dark outline. `h` is the
// height from the top of the head to the soles.
void person(Raster& r, int cx, int feet, int h, const Look& look, Arms arms = Arms::Down, bool frown = false) {
    // The figure is designed 40 units high, and u is the number of pixels in one unit. At h 120 a
    // unit is 3 pixels, so the head's radius of 6.6 units becomes about 20.
    const double u = h / 40.0;
    const int top = feet - h;
    // Takes a box in design units, measured from the centre line and the top of the head. The
    // corners are rounded, not the sizes, so two parts that name the same edge still meet at any
    // height.
    auto B = [&](double x0, double y0, double x1, double y1, Rgba c) {
        block(r,
              {int(std::lround(cx + x0 * u)), int(std::lround(top + y0 * u)), int(std::lround(cx + x1 * u)),
               int(std::lround(top + y1 * u))},
              c);
    };
    // Legs and shoes.
    B(-6, 27, -0.6, 37.5, look.pants);
    B(0.6, 27, 6, 37.5, look.pants);
    B(-7, 37, -0.6, 40, hex("#221f22"));
    B(0.6, 37, 7, 40, hex("#221f22"));
    // Arms behind the torso when they hang; above it when raised.
    if (arms == Arms::Down) {
        B(-10.5, 14, -6.5, 26, look.shirt);
        B(6.5, 14, 10.5, 26, look.shirt);
        disc(r, cx - 8.5 * u, top + 27 * u, 2.2 * u, look.skin);
        disc(r, cx + 8.5 * u, top + 27 * u, 2.2 * u, look.skin);
    }
    B(-7.5, 13, 7.5, 28, look.shirt);
    // The belt, kept a pixel inside the torso on both sides so it does not cut the outline.
    r.rect(int(cx - 7.5 * u) + 1, int(top + 26.5 * u), int(cx + 7.5 * u) - 1, int(top + 27.5 * u), hex("#2a2326"));
    if (look.tie) B(-1.2, 13.5, 1.2, 22, RED);
    if (look.cap) {  // a uniform: pocket badge
        disc(r, cx - 3.5 * u, top + 17 * u, 1.4 * u, YELLOW);
    }
    if (arms == Arms::Up) {
        B(-11, 3, -7, 15, look.shirt);
        B(7, 3, 11, 15, look.shirt);
        disc(r, cx - 9 * u, top + 2.5 * u, 2.2 * u, look.skin);
        disc(r, cx + 9 * u, top + 2.5 * u, 2.2 * u, look.skin);
    } else if (arms == Arms::Forward) {
        B(-10.5, 14, -6.5, 22, look.shirt);
        B(6.5, 14, 10.5, 22, look.shirt);
        B(-6.5, 19, -1, 23, look.shirt);
        B(1, 19, 6.5, 23, look.shirt);
    }
    // Head.
    disc(r, cx, top + 7 * u, 6.6 * u, look.skin);
    if (look.cap) {
        B(-7, 0, 7, 4.5, NAVY);
        B(-8, 3.5, 5, 5.5, shade(NAVY, 0.8));
        disc(r, cx, top + 2.2 * u, 1.2 * u, YELLOW);
    } else {
        // Hair is a flat cap over the upper head plus a strip down each side. It follows the head
        // disc, which would otherwise cover it.
        r.ellipse(cx, top + 3 * u, 6.4 * u, 3.4 * u, look.hair);
        r.rect(int(cx - 6.6 * u), int(top + 3 * u), int(cx - 4.8 * u), int(top + 8 * u), look.hair);
        r.rect(int(cx + 4.8 * u), int(top + 3 * u), int(cx + 6.6 * u), int(top + 8 * u), look.hair);
    }
    const int ey = int(top + 7.6 * u);
    // At least one pixel, or small figures would have no eyes: at h 40 the unit is 1 and int(0.9)
    // is 0. At h 120 the eye is 2 wide and, with the extra row added below, 3 high.
    const int eye = std::max(1, int(u * 0.9));
    r.rect(int(cx - 3 * u), ey, int(cx - 3 * u) + eye, ey + eye + 1, INK_LINE);
    r.rect(int(cx + 2.4 * u), ey, int(cx + 2.4 * u) + eye, ey + eye + 1, INK_LINE);
    if (look.glasses) {
        r.frame(int(cx - 4.6 * u), ey - 1, int(cx - 0.8 * u), ey + eye + 2, INK_LINE);
        r.frame(int(cx + 0.8 * u), ey - 1, int(cx + 4.6 * u), ey + eye + 2, INK_LINE);
    }
    const int my = int(top + 10.6 * u);
    // The frown is the same straight mouth, somewhat wider, with one more pixel a row lower at
    // either end.
    if (frown) {
        r.rect(int(cx - 1.6 * u), my, int(cx + 1.6 * u), my + 1, shade(look.skin, 0.55));
        r.put(int(cx - 1.6 * u) - 1, my + 1, shade(look.skin, 0.55));
        r.put(int(cx + 1.6 * u), my + 1, shade(look.skin, 0.55));
    } else {
        r.rect(int(cx - 1.2 * u), my, int(cx + 1.2 * u), my + 1, shade(look.skin, 0.6));
    }
    // Has to stay behind the head and face in drawing order; placed with the other poses, the
    // hands would vanish under the head disc.
    if (arms == Arms::OnHead) {
        B(-11, 5, -7, 15, look.shirt);
        B(7, 5, 11, 15, look.shirt);
        disc(r, cx - 6.5 * u, top + 3 * u, 2.2 * u, look.skin);
        disc(r, cx + 6.5 * u, top + 3 * u, 2.2 * u, look.skin);
    }
}

// The same clothes wherever the narrator appears out of uniform, so a change here reaches the
// pages that show them that way.
Look civilian() {
    Look l;
    l.shirt = hex("#7c5a86");  // the narrator's one hoodie
    l.pants = hex("#3f4a5e");
    return l;
}

Look guard() {
    Look l;
    l.shirt = hex("#3b4a6b");
    l.pants = hex("#262c3a");
    l.cap = true;
    return l;
}

enum class Mascot { Bear, Bunny, Chicken, Fox };

// An animatronic: the officer's height and then some, worn fur, glowing eyes.
void mascot(Raster& r, int cx, int feet, int h, Mascot kind, bool lit_eyes = true) {
    // Mascots are designed 44 units high, against a person's 40. The height is counted from the
    // soles to the top of the body box, and some ears and the hat rise above it.
    const double u = h / 44.0;
    const int top = feet - h;
    Rgba fur, belly;
    // Each kind needs its colours here and its own ears, face and extras further down. A new one
    // added to the enum alone would get neither colours nor features.
    switch (kind) {
        case Mascot::Bear:
            fur = hex("#7a5237");
            belly = hex("#b58b62");
            break;
        case Mascot::Bunny:
            fur = hex("#6d63a8");
            belly = hex("#b4acd8");
            break;
        case Mascot::Chicken:
            fur = hex("#d9b23f");
            belly = hex("#efe0a0");
            break;
        case Mascot::Fox:
            fur = hex("#b4532e");
            belly = hex("#e1c19a");
            break;
    }
    auto B = [&](double x0, double y0, double x1, double y1, Rgba c) {
        block(r,
              {int(std::lround(cx + x0 * u)), int(std::lround(top + y0 * u)), int(std::lround(cx + x1 * u)),
               int(std::lround(top + y1 * u))},
              c);
    };
    // Ears first, so the head overlaps them.
    if (kind == Mascot::Bear) {
        disc(r, cx - 7 * u, top + 5 * u, 3 * u, fur);
        disc(r, cx + 7 * u, top + 5 * u, 3 * u, fur);
    } else if (kind == Mascot::Bunny) {
        // The ears begin 6 units above the top of the figure, so a bunny stands taller than its h:
        // at 66 a unit is 1.5 pixels and the ears add 9.
        B(-7, -6, -3, 8, fur);
        B(3, -6, 7, 8, fur);
        B(-6, -4, -4, 6, belly);
        B(4, -4, 6, 6, belly);
    } else if (kind == Mascot::Fox) {
        // Fox ears are polygons, which have no outline of their own, so a larger pair in ink goes
        // under a smaller pair in fur.
        r.polygon({{cx - 9 * u, top + 9 * u}, {cx - 7 * u, top - 1 * u}, {cx - 2 * u, top + 5 * u}}, INK_LINE);
        r.polygon({{cx + 9 * u, top + 9 * u}, {cx + 7 * u, top - 1 * u}, {cx + 2 * u, top + 5 * u}}, INK_LINE);
        r.polygon({{cx - 8 * u, top + 8 * u}, {cx - 7 * u, top + 1 * u}, {cx - 3 * u, top + 5 * u}}, fur);
        r.polygon({{cx + 8 * u, top + 8 * u}, {cx + 7 * u, top + 1 * u}, {cx + 3 * u, top + 5 * u}}, fur);
    }
    // Legs, arms, torso.
    B(-8, 31, -1, 42, fur);
    B(1, 31, 8, 42, fur);
    B(-9, 41, -1, 44, shade(fur, 0.6));
    B(1, 41, 9, 44, shade(fur, 0.6));
    B(-14, 17, -9, 32, fur);
    B(9, 17, 14, 32, fur);
    disc(r, cx - 11.5 * u, top + 33 * u, 2.8 * u, shade(fur, 0.8));
    disc(r, cx + 11.5 * u, top + 33 * u, 2.8 * u, shade(fur, 0.8));
    B(-10, 16, 10, 33, fur);
    // The belly patch follows the torso and precedes the bib, seam and bolt that lie on top of it.
    blob(r, cx, top + 25.5 * u, 6 * u, 6 * u, belly);
    if (kind == Mascot::Chicken) B(-6, 16.5, 6, 21, PAPER);  // the bib
    // Seams and a loose bolt: a machine wearing a costume.
    r.rect(int(cx - 10 * u) + 1, int(top + 24 * u), int(cx - 6 * u), int(top + 24 * u) + 1, shade(fur, 0.6));
    // The floor of 1.2 pixels keeps the bolt visible on small mascots, where 0.9 units could
    // shrink to a pixel or less.
    disc(r, cx + 7 * u, top + 19 * u, std::max(1.2, 0.9 * u), STEEL_GREY);
    // Head, muzzle, eyes.
    disc(r, cx, top + 10 * u, 8.5 * u, fur);
    // The chicken gets a beak and comb where the others share a muzzle, nose and mouth. The head
    // disc must already be there, as it would cover all of these.
    if (kind == Mascot::Chicken) {
        r.polygon({{cx - 3.5 * u, top + 12 * u}, {cx + 3.5 * u, top + 12 * u}, {double(cx), top + 17 * u}}, INK_LINE);
        r.polygon({{cx - 2.5 * u, top + 12.5 * u}, {cx + 2.5 * u, top + 12.5 * u}, {double(cx), top + 15.8 * u}},
                  hex("#e08a2c"));
        disc(r, cx, top + 2 * u, 2 * u, RED);
    } else {
        blob(r, cx, top + 13.5 * u, 4.6 * u, 3.3 * u, belly);
        disc(r, cx, top + 12 * u, 1.6 * u, INK_LINE);
        r.rect(int(cx - 2 * u), int(top + 15.5 * u), int(cx + 2 * u), int(top + 15.5 * u) + 1, INK_LINE);
    }
    if (kind == Mascot::Bear) {  // the stage hat
        B(-5, -1, 5, 3.5, hex("#26222a"));
        B(-7, 3, 7, 5, hex("#26222a"));
    }
    if (kind == Mascot::Fox) B(1.5, 6.5, 6.5, 10.5, INK_LINE);  // eye patch
    const Rgba socket = hex("#141216");
    const Rgba glow = lit_eyes ? hex("#f4f0c8") : hex("#6b6a62");
    // One socket and one pupil per side, 3.4 units from the middle. The fox's right side is
    // skipped because the patch is there.
    for (double side : {-3.4, 3.4}) {
        if (kind == Mascot::Fox && side > 0) continue;
        r.ellipse(cx + side * u, top + 8.5 * u, 2.1 * u, 1.9 * u, socket);
        r.circle(cx + side * u, top + 8.5 * u, std::max(1.0, 0.8 * u), glow);
    }
    // Lights the patched eye in red, whatever lit_eyes says. second_intro_clock_in repeats this
    // position to redraw the eye, so the two must be changed together.
    if (kind == Mascot::Fox) r.circle(cx + 3.4 * u, top + 8.5 * u, std::max(1.0, 0.8 * u), RED);
}

// ---------------------------------------------------------------- props

void floor_planks(Raster& r, Box b, Rgba c, uint32_t seed) {
    fill(r, b, c);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            // Planks are 6 rows high with the sixth row as the dark seam. Butt joints come every
            // 34 pixels and move 17 from one plank to the next, so they alternate like bricks; a
            // scatter of slightly darker pixels gives the grain.
            if ((y - b.y0) % 6 == 5) r.put(x, y, shade(c, 0.78));
            else if ((x + ((y - b.y0) / 6) * 17) % 34 == 0) r.put(x, y, shade(c, 0.82));
            else if (noise01(x, y, seed) < 0.06) r.put(x, y, shade(c, 0.92));
        }
    // A dark first row marks where the floor meets the wall.
    r.rect(b.x0, b.y0, b.x1, b.y0 + 1, shade(c, 0.6));
}

void floor_tiles(Raster& r, Box b, Rgba a, Rgba c) {
    // Tiles are 10 wide and 7 high, flatter than square to suggest a floor seen at a slant. Column
    // plus row picks the colour: an odd sum gets the first, an even sum the second.
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) r.set(x, y, (((x - b.x0) / 10) + ((y - b.y0) / 7)) % 2 ? a : c);
    r.rect(b.x0, b.y0, b.x1, b.y0 + 1, shade(a, 0.6));
}

void wall(Raster& r, Box b, Rgba c, Rgba trim, uint32_t seed) {
    fill(r, b, c);
    dither(r, b, shade(c, 0.93), 0.06, seed);
    // The skirting takes the lowest 5 rows of the box, so a wall should end exactly where its
    // floor begins; otherwise the skirting floats or is cut off.
    r.rect(b.x0, b.y1 - 5, b.x1, b.y1, trim);
    r.rect(b.x0, b.y1 - 1, b.x1, b.y1, shade(trim, 0.6));
}

void window_pane(Raster& r, Box b, Rgba outside, bool moon) {
    // The frame is drawn 2 pixels outside the box. Callers pass the glass area and must leave room
    // around it.
    block(r, b.inset(-2), hex("#c8c2b0"));
    fill(r, b, outside);
    if (moon) disc(r, b.x1 - 9, b.y0 + 8, 4, PAPER);
    // Two of every 13 diagonals are lightened to suggest glare. This lies over the view and the
    // moon, but under the window bars drawn next.
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            if ((x - b.x0 + y - b.y0) % 13 < 2) r.put(x, y, with_alpha(PAPER, 50));
    r.rect(b.cx(), b.y0, b.cx() + 1, b.y1, hex("#c8c2b0"));
    r.rect(b.x0, b.cy(), b.x1, b.cy() + 1, hex("#c8c2b0"));
}

void desk(Raster& r, Box top, Rgba wood) {
    block(r, {top.x0 + 3, top.y1 - 1, top.x0 + 8, top.y1 + 22}, shade(wood, 0.7));
    block(r, {top.x1 - 8, top.y1 - 1, top.x1 - 3, top.y1 + 22}, shade(wood, 0.7));
    block(r, {top.x1 - 40, top.y1 - 1, top.x1 - 8, top.y1 + 20}, shade(wood, 0.85));
    r.rect(top.x1 - 28, top.y1 + 8, top.x1 - 20, top.y1 + 10, YELLOW);
    // The top is painted after the legs and drawers, hiding their upper edges. Callers draw a
    // seated or standing figure before the desk, so that the desk hides the legs.
    block(r, top, wood);
}

void paper_sheet(Raster& r, Box b, int lines, uint32_t seed) {
    block(r, b, PAPER);
    for (int i = 0; i < lines; ++i) {
        const int y = b.y0 + 5 + i * 4;
        // Stops at the bottom margin, so a caller may ask for more lines than the sheet can hold.
        if (y >= b.y1 - 3) break;
        // The line's right end is ragged by up to a third of the sheet: 40 wide, it gets lines of
        // 20 to 32 pixels. The max keeps the remainder's divisor above zero on very narrow sheets.
        const int len = b.w() - 8 - int(hash3(i, 5, seed) % uint32_t(std::max(1, b.w() / 3)));
        r.rect(b.x0 + 4, y, b.x0 + 4 + len, y + 1, hex("#8d8a80"));
    }
}

void mug(Raster& r, int x, int y, Rgba c) {
    block(r, {x, y, x + 8, y + 9}, c);
    r.frame(x + 8, y + 2, x + 11, y + 7, INK_LINE);
    r.rect(x + 1, y + 1, x + 7, y + 2, hex("#4a3022"));
    for (int i = 0; i < 3; ++i) r.put(x + 2 + i * 2, y - 3 - (i % 2), with_alpha(PAPER, 120));
}

void wall_clock(Raster& r, int cx, int cy, int rad, double hour, double minute) {
    disc(r, cx, cy, rad, PAPER);
    // Repaints the face flat, since the highlight disc() leaves would look like a mark on the
    // dial.
    r.circle(cx, cy, rad - 1, PAPER);
    for (int i = 0; i < 12; ++i) {
        // Angle 0 points to twelve and grows clockwise: sine moves right, and cosine is subtracted
        // because y grows downward.
        const double a = i * M_PI / 6.0;
        r.put(int(cx + std::sin(a) * (rad - 2)), int(cy - std::cos(a) * (rad - 2)), INK_LINE);
    }
    // The hour hand takes its share of the minutes: at 9:00 it stands at 9 * 30 = 270 degrees,
    // pointing left, and at 9:30 it would be at 285.
    const double ha = (hour + minute / 60.0) * M_PI / 6.0, ma = minute * M_PI / 30.0;
    r.line(cx, cy, int(cx + std::sin(ha) * rad * 0.5), int(cy - std::cos(ha) * rad * 0.5), INK_LINE);
    r.line(cx, cy, int(cx + std::sin(ma) * rad * 0.8), int(cy - std::cos(ma) * rad * 0.8), INK_LINE);
    r.put(cx, cy, RED);
}

void flashlight(Raster& r, int x, int y, int len) {
    block(r, {x, y, x + len, y + 5}, hex("#2f3338"));
    block(r, {x + len - 1, y - 1, x + len + 4, y + 6}, STEEL_GREY);
    r.rect(x + len + 3, y, x + len + 4, y + 5, hex("#f4eeb0"));
}

void radio(Raster& r, int x, int y) {
    r.rect(x + 2, y - 6, x + 3, y, INK_LINE);
    block(r, {x, y, x + 8, y + 14}, hex("#2f3338"));
    r.rect(x + 2, y + 3, x + 6, y + 6, hex("#7bc47f"));
    for (int i = 0; i < 3; ++i) r.rect(x + 2, y + 8 + i * 2, x + 6, y + 9 + i * 2, hex("#555a60"));
}

void boots(Raster& r, int x, int y) {
    for (int i = 0; i < 2; ++i) {
        const int bx = x + i * 10;
        block(r, {bx, y, bx + 6, y + 10}, hex("#4a3428"));
        block(r, {bx, y + 7, bx + 9, y + 12}, hex("#3a281f"));
    }
}

void battery(Raster& r, int x, int y) {
    block(r, {x, y + 2, x + 6, y + 12}, hex("#c79a3a"));
    r.rect(x + 2, y, x + 4, y + 2, STEEL_GREY);
    r.rect(x + 1, y + 8, x + 5, y + 11, INK_LINE);
}

void vest(Raster& r, int x, int y) {
    // The explicit doubles are needed because a brace list does not accept an int variable for a
    // double coordinate. The vest is drawn twice, in ink and then a pixel smaller in yellow, to
    // give it an outline.
    r.polygon({{double(x), double(y)},
               {x + 5.0, double(y)},
               {x + 7.0, y + 4.0},
               {x + 9.0, double(y)},
               {x + 14.0, double(y)},
               {x + 14.0, y + 14.0},
               {double(x), y + 14.0}},
              INK_LINE);
    r.polygon({{x + 1.0, y + 1.0},
               {x + 4.5, y + 1.0},
               {x + 7.0, y + 5.0},
               {x + 9.5, y + 1.0},
               {x + 13.0, y + 1.0},
               {x + 13.0, y + 13.0},
               {x + 1.0, y + 13.0}},
              hex("#e8d13a"));
    r.rect(x + 1, y + 8, x + 13, y + 10, hex("#d8dcd8"));
}

void first_aid(Raster& r, int x, int y) {
    block(r, {x, y, x + 14, y + 11}, PAPER);
    r.rect(x + 6, y + 2, x + 8, y + 9, RED);
    r.rect(x + 3, y + 4, x + 11, y + 6, RED);
}

void badge(Raster& r, int cx, int cy, int s) {
    r.polygon({{double(cx), double(cy - s)},
               {double(cx + s), double(cy - s / 2)},
               {double(cx + s), double(cy + s / 3)},
               {double(cx), double(cy + s)},
               {double(cx - s), double(cy + s / 3)},
               {double(cx - s), double(cy - s / 2)}},
              INK_LINE);
    // The same shield pulled in by about a pixel and a half, leaving a rim of the ink below. Very
    // small values of s would leave little or no yellow.
    r.polygon({{double(cx), cy - s + 1.5},
               {cx + s - 1.5, cy - s / 2.0 + 0.5},
               {cx + s - 1.5, cy + s / 3.0},
               {double(cx), cy + s - 1.5},
               {cx - s + 1.5, cy + s / 3.0},
               {cx - s + 1.5, cy - s / 2.0 + 0.5}},
              YELLOW);
    r.circle(cx, cy, std::max(1, s / 3), shade(YELLOW, 0.7));
}

void car_side(Raster& r, int x, int ground, Rgba body, bool patrol) {
    block(r, {x + 12, ground - 28, x + 58, ground - 16}, shade(body, 1.05));
    fill(r, {x + 16, ground - 26, x + 34, ground - 17}, GLASS_BLUE);
    fill(r, {x + 37, ground - 26, x + 54, ground - 17}, GLASS_BLUE);
    block(r, {x, ground - 18, x + 72, ground - 6}, body);
    if (patrol) {
        r.rect(x + 4, ground - 13, x + 68, ground - 10, PAPER);
        block(r, {x + 28, ground - 32, x + 36, ground - 28}, RED);
        block(r, {x + 36, ground - 32, x + 44, ground - 28}, hex("#3f6fd0"));
    }
    r.rect(x + 68, ground - 16, x + 72, ground - 13, hex("#f4eeb0"));
    // Wheels come after the body so they cover its lower edge. Their centres lie 5 rows above
    // `ground` with radius 6, so they touch that line.
    for (int wx : {x + 14, x + 56}) {
        disc(r, wx, ground - 5, 6, hex("#1e1d22"));
        r.circle(wx, ground - 5, 2.5, STEEL_GREY);
    }
}

void streetlight(Raster& r, int x, int ground, int h, bool lit) {
    block(r, {x - 1, ground - h, x + 2, ground}, hex("#3d4248"));
    block(r, {x - 1, ground - h, x + 12, ground - h + 3}, hex("#3d4248"));
    block(r, {x + 8, ground - h + 2, x + 15, ground - h + 5}, lit ? hex("#f4eeb0") : hex("#5a5d60"));
    if (lit)
        for (int y = ground - h + 5; y < ground; ++y) {
            // The light widens by a pixel on each side every three rows below the lamp. A lamp 120
            // high throws a cone reaching 38 pixels to either side at the ground.
            const int spread = (y - (ground - h + 5)) / 3;
            for (int xx = x + 11 - spread; xx <= x + 11 + spread; ++xx) r.put(xx, y, Rgba{244, 238, 176, 26});
        }
}

// A shop front seen from the street: brick, a sign band, glass, a door.
void storefront(Raster& r, Box b, Rgba brick, const std::string& sign, Rgba sign_colour, bool lit, uint32_t seed) {
    fill(r, b, brick);
    // Courses are 4 rows high with mortar in the fourth row. Upright joints come every 8 pixels
    // and shift by 4 on every other course, which makes the brick bond.
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            if ((y - b.y0) % 4 == 3 || (x + ((y - b.y0) / 4 % 2) * 4) % 8 == 0) r.put(x, y, shade(brick, 0.84));
    dither(r, b, shade(brick, 1.1), 0.03, seed);
    const Box band{b.x0 + 4, b.y0 + 6, b.x1 - 4, b.y0 + 19};
    block(r, band, hex("#2b2a30"));
    // The sign is not fitted to the shop: at 6 pixels a letter it must stay within the band, which
    // is 8 narrower than the front.
    text_centred(r, band.cx(), band.y0 + 3, sign, sign_colour);
    // The glass starts 25 rows below the top, under the sign band, and the door is then centred in
    // it. A front much lower than those on these pages would have no room for either.
    const Box glass{b.x0 + 6, b.y0 + 25, b.x1 - 6, b.y1 - 4};
    block(r, glass.inset(-1), hex("#3a3f46"));
    fill(r, glass, lit ? hex("#d9c98a") : hex("#2c3e4c"));
    for (int y = glass.y0; y < glass.y1; ++y)
        for (int x = glass.x0; x < glass.x1; ++x)
            if ((x - glass.x0 + y - glass.y0) % 14 < 2) r.put(x, y, with_alpha(PAPER, lit ? 70 : 45));
    const Box door{glass.cx() - 7, glass.y0 + 4, glass.cx() + 7, glass.y1};
    block(r, door, lit ? hex("#bfae72") : hex("#26343f"));
    r.rect(door.x1 - 4, door.cy(), door.x1 - 2, door.cy() + 2, STEEL_GREY);
    outline(r, b);
}

// A cork board or sheet pinned to a wall: pins at the corners.
void pins(Raster& r, Box b) {
    for (Point p : {Point{b.x0 + 3.0, b.y0 + 3.0}, Point{b.x1 - 4.0, b.y0 + 3.0}}) r.circle(p.x, p.y, 1.5, RED);
}

// ---------------------------------------------------------------- panels

// Pages are a dark board holding panels; every panel is painted on its own raster and cut in.
class PageBoard {
public:
    // Keeps a reference to the page, which must outlive the board, and paints all of it in the
    // gutter colour. Anything drawn on the page before this is lost, so each painter creates its
    // board first.
    explicit PageBoard(Raster& page) : page_(page) { fill(page_, {0, 0, PAGE_ART_W, PAGE_ART_H}, GUTTER); }

    void panel(Box b, const std::function<void(Raster&, Box)>& paint) {
        // The scratch raster is as large as the page so painters can use page coordinates
        // throughout. They may also paint past the panel, as the rays of first_intro_easy do,
        // since only the box b is copied.
        Raster scene(PAGE_ART_W, PAGE_ART_H);
        paint(scene, b);
        // The copy is limited to the page, so a box that reaches over its edge is simply cropped.
        for (int y = std::max(0, b.y0); y < std::min(PAGE_ART_H, b.y1); ++y)
            for (int x = std::max(0, b.x0); x < std::min(PAGE_ART_W, b.x1); ++x) {
                Rgba p = scene.get(x, y);
                if (p.a == 0) p = GUTTER;
                // Each copied pixel is made fully opaque. A translucent colour that landed on
                // nothing would therefore appear at full strength, so painters lay a background
                // first.
                page_.set(x, y, Rgba{p.r, p.g, p.b, 255});
            }
        // Three one-pixel frames are drawn outside the box. Panels 6 pixels apart, such as those
        // ending at 330 and starting at 336, have frames that just meet at 333; a smaller gap
        // would make a frame cut into the panel already painted.
        outline(page_, b.inset(-2), INK_LINE);
        outline(page_, b.inset(-1), INK_LINE);
        outline(page_, b.inset(-3), hex("#3b4549"));
    }

private:
    Raster& page_;
};

// The art's full panel: the caption box covers its lower quarter on screen.
const Box FULL{6, 6, 524, 292};

// ---------------------------------------------------------------- first shift: intro

void first_intro_broke(Raster& page) {
    PageBoard board(page);
    board.panel({6, 6, 330, 292}, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 172}, hex("#6f6a78"), hex("#4a3c34"), 11);
        floor_planks(r, {b.x0, 172, b.x1, b.y1}, hex("#5a4a3c"), 12);
        window_pane(r, {30, 26, 96, 82}, hex("#1b2238"), true);
        // The stars follow the window so that they show on its glass; they use the same box as the
        // pane.
        stars(r, {30, 26, 96, 82}, 14, 3);
        // The calendar with rent circled.
        paper_sheet(r, {118, 30, 160, 84}, 0, 1);
        text(r, 122, 34, "RENT", RED);
        // Days are 5 by 5 cells, spaced 7 across and 9 down. The red ring below is an ellipse with
        // a smaller one in the day colour inside it.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 5; ++col)
                r.rect(122 + col * 7, 46 + row * 9, 127 + col * 7, 51 + row * 9, hex("#b9b4a4"));
        r.ellipse(150, 65, 6, 5, RED);
        r.ellipse(150, 65, 4, 3, hex("#b9b4a4"));
        // The narrator at the table, hands on head.
        person(r, 225, 196, 86, civilian(), Arms::OnHead, true);
        desk(r, {150, 150, 300, 160}, hex("#8a6a4a"));
        // An empty wallet and one coin.
        block(r, {172, 140, 196, 151}, hex("#5a3a2a"));
        r.rect(175, 143, 193, 145, hex("#3a2418"));
        disc(r, 262, 146, 3, YELLOW);
        for (int i = 0; i < 3; ++i) sparkle(r, 180 + i * 8, 128 - (i % 2) * 4, 1, hex("#9d99a4"));
    });
    board.panel({336, 6, 524, 292}, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 190}, hex("#6f6a78"), hex("#4a3c34"), 13);
        floor_planks(r, {b.x0, 190, b.x1, b.y1}, hex("#5a4a3c"), 14);
        // The open fridge: one mustard packet.
        block(r, {370, 40, 470, 196}, hex("#d5d9d6"));
        fill(r, {376, 46, 464, 190}, hex("#eef2e6"));
        for (int y : {84, 124, 160}) r.rect(376, y, 464, y + 2, hex("#b8c0bc"));
        r.rect(376, 46, 464, 49, Rgba{244, 238, 176, 255});
        block(r, {412, 74, 424, 84}, YELLOW);
        r.rect(414, 78, 422, 80, hex("#b08a2a"));
        block(r, {470, 44, 500, 196}, hex("#c6cbc8"));
        r.rect(474, 110, 477, 130, STEEL_GREY);
        // The tail aims just above the mustard: with its root at x 418 on the lower edge, it runs
        // 14 pixels down from row 35 to row 49.
        bubble(r, {350, 14, 512, 36}, {418, 72}, {"ONE MUSTARD.", "AND A RUMOUR OF CHEESE."});
    });
    // The decision, lettered across the gutter.
    fill(page, {120, 190, 410, 214}, INK_LINE);
    fill(page, {122, 192, 408, 212}, YELLOW);
    text_centred(page, 265, 196, "I NEED A JOB.", INK_LINE, 2);
}

void first_intro_advert(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        wall(r, b, hex("#8c867a"), hex("#5a4a3c"), 21);
        // A cork board and the flyer pinned to it.
        block(r, {60, 16, 470, 216}, hex("#a7794c"));
        dither(r, {61, 17, 469, 215}, hex("#8e643c"), 0.18, 22);
        const Box flyer{150, 22, 380, 212};
        block(r, flyer, PAPER);
        // Pins go on after the sheet they hold, and before the headline, which starts further
        // down.
        pins(r, flyer);
        fill(r, {156, 28, 374, 52}, NAVY);
        text_centred(r, 265, 33, "NOW HIRING", YELLOW, 2);
        text_centred(r, 265, 60, "SECURITY OFFICER", INK_LINE, 2);
        badge(r, 265, 95, 13);
        text_centred(r, 265, 116, "PAY: $7.25 /HR", RED, 2);
        // The perks, each with its little picture.
        flashlight(r, 170, 140, 14);
        text(r, 196, 140, "FREE FLASHLIGHT*", INK_LINE);
        block(r, {170, 154, 186, 160}, NAVY);
        block(r, {168, 159, 190, 162}, shade(NAVY, 0.8));
        text(r, 196, 155, "A HAT (ON LOAN)", INK_LINE);
        r.rect(172, 170, 186, 176, hex("#3b6fb6"));
        text(r, 174, 170, "P", PAPER);
        text(r, 196, 170, "FREE PARKING!!", INK_LINE);
        mug(r, 174, 185, RED);
        text(r, 196, 186, "VENDING ACCESS", INK_LINE);
        text(r, 222, 200, "*BATTERIES NOT INCLUDED", hex("#8d8a80"));
        for (int i = 0; i < 6; ++i) sparkle(r, 96 + (i % 2) * 330, 40 + i * 26, 2, YELLOW);
        // Torn number tabs along the flyer's foot.
        for (int x = 100; x < 140; x += 8) block(r, {x, 170, x + 6, 200}, PAPER);
        for (int x = 392; x < 440; x += 8) block(r, {x, 30, x + 6, 60}, hex("#cfd8e0"));
    });
}

void first_intro_equipment(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, b, hex("#2a3147"), hex("#3a3550"));
        // The list, so long it runs off the page.
        const Box sheet{150, 10, 380, 300};
        block(r, sheet, PAPER);
        fill(r, {156, 16, 374, 34}, NAVY);
        text_centred(r, 265, 21, "APPLICANT MUST BRING:", YELLOW);
        // Eleven entries, the number written into the loop below; adding or removing one means
        // changing both.
        const char* const items[] = {
            "STEEL BOOTS",     "FLASHLIGHT", "RADIO",      "BATTERIES (MANY)",  "REFLECTIVE VEST",   "FIRST AID KIT",
            "NOTEBOOK + PENS", "OWN LUNCH",  "OWN DINNER", "POSITIVE ATTITUDE", "ANOTHER FLASHLIGHT"};
        for (int i = 0; i < 11; ++i) {
            // Rows are 16 apart, so the eleventh starts at 200. The sheet itself runs to 300, past
            // the panel's edge at 292, and the cut makes the list look endless.
            const int y = 40 + i * 16;
            r.frame(160, y, 167, y + 7, INK_LINE);
            // Two strokes form the tick; the second ends a row above the box so it looks drawn by
            // hand.
            r.line(161, y + 3, 163, y + 6, hex("#3a8a4a"));
            r.line(163, y + 6, 167, y - 1, hex("#3a8a4a"));
            text(r, 174, y, items[i], INK_LINE);
        }
        // The gear, heaped either side.
        boots(r, 60, 60);
        flashlight(r, 54, 94, 22);
        radio(r, 100, 84);
        battery(r, 60, 120);
        battery(r, 70, 122);
        battery(r, 80, 120);
        vest(r, 100, 118);
        first_aid(r, 410, 60);
        paper_sheet(r, {438, 56, 462, 84}, 5, 33);
        mug(r, 414, 96, hex("#4f86c6"));
        block(r, {440, 100, 470, 112}, hex("#b4844a"));  // the lunch bag
        r.rect(452, 96, 458, 101, hex("#b4844a"));
        // The stamp over the benefits.
        stamp(r, 455, 150, "BENEFITS:", RED, 1);
        // At scale 2 this stamp is 26 rows high, twice the one above it, which puts the weight on
        // the answer.
        stamp(r, 455, 168, "NONE", RED, 2);
        stamp(r, 75, 160, "DENTAL:", RED, 1);
        stamp(r, 75, 178, "ALSO NONE", RED, 1);
    });
}

void first_intro_easy(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, b, hex("#3b2f5c"), hex("#6a4b7e"));
        // Rays behind where the narrator stands (drawn at run time, centre of the page).
        for (int i = 0; i < 24; ++i) {
            const double a = i * M_PI / 12.0;
            // Skipping the odd steps of 15 degrees leaves twelve rays, 30 degrees apart and 0.2
            // radians wide. They are 420 long, farther than any corner of the panel from their
            // centre, so no ray ends in view.
            if (i % 2) continue;
            r.polygon({{272, 150},
                       {272 + std::cos(a) * 420, 150 + std::sin(a) * 420},
                       {272 + std::cos(a + 0.2) * 420, 150 + std::sin(a + 0.2) * 420}},
                      Rgba{255, 230, 160, 30});
        }
        for (int i = 0; i < 14; ++i)
            sparkle(r, 30 + int(hash3(i, 1, 44) % 470), 20 + int(hash3(i, 2, 44) % 180), 2 + int(i % 2), YELLOW);
        // The daydream, up left: a guard asleep in a chair with a drink.
        thought(r, {20, 14, 176, 92}, {200, 112});
        block(r, {76, 40, 116, 64}, hex("#6a4a2a"));  // the chair back
        block(r, {76, 66, 82, 84}, hex("#6a4a2a"));
        block(r, {110, 66, 116, 84}, hex("#6a4a2a"));
        // The sleeper goes between the chair back and the seat: the seat is drawn next and hides
        // part of the body, which makes a standing figure look seated.
        person(r, 96, 74, 40, guard());
        block(r, {70, 62, 122, 68}, hex("#8a5a3a"));
        text(r, 122, 28, "Z", NAVY, 2);
        text(r, 138, 20, "Z", NAVY, 1);
        mug(r, 40, 60, RED);
        text(r, 30, 78, "EASY", hex("#3a8a4a"));
        // The other side: a door, looked at, approvingly.
        thought(r, {370, 20, 510, 96}, {330, 112});
        block(r, {418, 34, 446, 86}, hex("#7a5a3a"));
        r.rect(440, 58, 443, 61, YELLOW);
        text(r, 380, 36, "LOOK", INK_LINE);
        text(r, 380, 46, "AT", INK_LINE);
        text(r, 380, 56, "DOOR", INK_LINE);
        text(r, 456, 70, "$$$", hex("#3a8a4a"));
        title(r, 30, 196, "HOW HARD CAN", YELLOW, 2);
        title(r, 360, 196, "IT BE?", YELLOW, 2);
    });
}

void first_intro_hired(Raster& page) {
    PageBoard board(page);
    board.panel({6, 6, 524, 292}, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 160}, hex("#9aa39a"), hex("#4d5a52"), 51);
        floor_tiles(r, {b.x0, 160, b.x1, b.y1}, hex("#7d857e"), hex("#737a74"));
        window_pane(r, {40, 24, 130, 90}, hex("#8fc3df"), false);
        disc(r, 112, 40, 7, hex("#f4e27a"));
        wall_clock(r, 260, 36, 14, 9, 0);
        // Certificates and the company logo.
        block(r, {380, 26, 420, 56}, PAPER);
        badge(r, 400, 41, 8);
        block(r, {430, 30, 490, 52}, hex("#2f4f6f"));
        text_centred(r, 460, 37, "SECURITY", YELLOW);
        // The manager behind the desk.
        person(
            r, 330, 180, 92,
            [] {
                // Built on the spot since the manager appears on this page alone; fields not set
                // here keep the defaults of Look.
                Look m;
                m.shirt = hex("#d8dcd6");
                m.pants = hex("#30343c");
                m.hair = hex("#7a7a7a");
                m.tie = true;
                m.glasses = true;
                return m;
            }(),
            Arms::Forward);
        // Comes after the manager to hide the legs, and before the papers and badge that lie on
        // it.
        desk(r, {220, 148, 450, 160}, hex("#7a5a3e"));
        // The signed forms, the badge slid across.
        for (int i = 0; i < 5; ++i) paper_sheet(r, {236 + i * 3, 128 - i * 3, 276 + i * 3, 148 - i * 3}, 3, 50 + i);
        badge(r, 300, 140, 8);
        block(r, {360, 138, 396, 148}, hex("#2f4f6f"));
        text(r, 362, 140, "ID", PAPER);
        // The narrator, from behind, hoodie and all.
        Look back = civilian();
        // person() has a front view only, so the narrator is drawn facing us and the next lines
        // cover the face with hair. The patch is placed for feet at 250 and a height of 120, with
        // the head's centre near row 151; moving the figure means moving the patch.
        person(r, 140, 250, 120, back);
        fill(r, {120, 140, 160, 160}, back.hair);  // the back of the head covers the face
        r.ellipse(140, 150, 17, 16, back.hair);
        r.ellipse(140, 150, 16, 15, shade(back.hair, 1.1));
        // The stamp and the offer.
        stamp(r, 430, 80, "HIRED", RED, 3);
        bubble(r, {222, 64, 372, 96}, {320, 110}, {"CONGRATULATIONS.", "YOU START TONIGHT."});
    });
}

void first_intro_go(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, {b.x0, b.y0, b.x1, 150}, hex("#2b2a52"), hex("#d98a5a"));
        stars(r, {b.x0, b.y0, b.x1, 60}, 30, 62);
        // Eastgate at dusk: the strip the shift begins on.
        storefront(r, {10, 60, 150, 170}, hex("#a1674f"), "EASTGATE", YELLOW, true, 63);
        storefront(r, {380, 50, 520, 170}, hex("#7a5a6a"), "METRO MART", hex("#7bc47f"), true, 64);
        fill(r, {150, 100, 380, 170}, hex("#3a3548"));  // the far street between them
        // The small shops stand on the dark strip filled just before, which closes the gap between
        // the two large fronts.
        storefront(r, {170, 112, 230, 170}, hex("#5a5060"), "", YELLOW, false, 65);
        storefront(r, {320, 112, 372, 170}, hex("#5a5060"), "", YELLOW, false, 66);
        fill(r, {b.x0, 170, b.x1, b.y1}, hex("#4a4a50"));  // the pavement
        dither(r, {b.x0, 170, b.x1, b.y1}, hex("#55555c"), 0.1, 67);
        r.rect(b.x0, 170, b.x1, 172, hex("#8a8a90"));
        streetlight(r, 160, 200, 120, true);
        streetlight(r, 368, 200, 120, true);
        // The kiosk waiting to be reported to.
        block(r, {452, 140, 506, 196}, hex("#2f4f6f"));
        fill(r, {458, 150, 500, 172}, hex("#d9c98a"));
        text_centred(r, 479, 178, "KIOSK", YELLOW);
        // A spot of light where the officer stands.
        r.ellipse(255, 214, 70, 12, Rgba{244, 238, 176, 40});
        title(r, 20, 16, "FIRST SHIFT", YELLOW, 3);
        title(r, 22, 42, "18:00 // CLOCK IN", PAPER);
    });
}

// ---------------------------------------------------------------- first shift: outro

void first_outro_report(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 176}, hex("#8a8270"), hex("#4a3c34"), 71);
        floor_tiles(r, {b.x0, 176, b.x1, b.y1}, hex("#6e6a5e"), hex("#66625a"));
        // The desk to the officer's right and a report of nine pages.
        desk(r, {200, 150, 470, 162}, hex("#7a5a3e"));
        // Nine sheets, each 4 rows higher than the one before and shifted 2 pixels every other
        // time, so edges of the lower ones stay visible. The top sheet starts at row 110, just
        // under the lettering.
        for (int i = 0; i < 9; ++i)
            paper_sheet(r, {250 + (i % 2) * 2, 142 - i * 4, 296 + (i % 2) * 2, 150 - i * 4}, 1, 70 + i);
        text_centred(r, 273, 100, "REPORT", INK_LINE);
        mug(r, 320, 138, hex("#4f86c6"));
        r.ellipse(350, 149, 7, 2, hex("#6a4a2a"));  // a coffee stain
        // The rat drawing pinned above it.
        const Box drawing{330, 30, 410, 96};
        block(r, drawing, PAPER);
        pins(r, drawing);
        blob(r, 370, 68, 18, 10, hex("#8d8a80"));
        disc(r, 388, 62, 5, hex("#8d8a80"));
        r.line(352, 70, 340, 80, INK_LINE);
        r.put(390, 61, INK_LINE);
        text(r, 344, 36, "SUSPECT", RED);
        // The job advert, now with a verdict.
        const Box advert{430, 30, 500, 110};
        block(r, advert, PAPER);
        pins(r, advert);
        text_centred(r, 465, 40, "NOW", NAVY);
        text_centred(r, 465, 50, "HIRING", NAVY);
        text_centred(r, 465, 64, "EASY", hex("#8d8a80"));
        text_centred(r, 465, 74, "JOB!", hex("#8d8a80"));
        // The cross goes over the lettering of the advert, and the stamp then lands below it.
        r.line(436, 62, 494, 84, RED);
        r.line(436, 84, 494, 62, RED);
        stamp(r, 465, 90, "NOT EASY", RED, 1);
        title(r, 20, 16, "REPORT FILED.", YELLOW, 2);
    });
}

void first_outro_call(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, {b.x0, b.y0, b.x1, 130}, hex("#141a30"), hex("#2b3150"));
        stars(r, {b.x0, b.y0, b.x1, 100}, 40, 82);
        disc(r, 470, 30, 10, PAPER);
        storefront(r, {260, 40, 520, 150}, hex("#7a5a6a"), "METRO MART", hex("#7bc47f"), false, 83);
        fill(r, {b.x0, 150, b.x1, b.y1}, hex("#3a3a42"));
        dither(r, {b.x0, 150, b.x1, b.y1}, hex("#46464e"), 0.1, 84);
        for (int x = 20; x < 500; x += 60) r.rect(x, 200, x + 30, 202, PAPER);  // bay lines
        streetlight(r, 30, 180, 130, true);
        // The patrol car at the left, its radio talking.
        car_side(r, 60, 196, hex("#2a3552"), true);
        // Four lines need 34 rows of the bubble's 56. The tail points down to the car's light bar.
        bubble(r, {20, 40, 210, 96}, {110, 160},
               {"GOOD WORK TONIGHT.", "WE ARE SHORT-STAFFED.", "CAN YOU COVER", "ANOTHER SITE?"});
        text(r, 180, 110, "KSSHH", hex("#7bc47f"));
    });
}

void first_outro_complete(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, b, hex("#3b4f8a"), hex("#f0b070"));
        // The ground and buildings are painted later and hide the lower part of the sun. The gap
        // in the skyline between x 228 and 350 is what keeps the rest in view.
        disc(r, 265, 190, 40, hex("#f4d27a"));  // the sun coming up behind the officer
        // The Eastgate skyline.
        const int xs[] = {10, 60, 110, 180, 350, 410, 460};
        const int hs[] = {80, 120, 70, 100, 110, 76, 130};
        for (int i = 0; i < 7; ++i) {
            const Box t{xs[i], 200 - hs[i], xs[i] + 48, 200};
            block(r, t, hex("#3a3550"));
            // Windows stand on a grid of 10 pixels, 6 in from the walls; the hash leaves two
            // remainders of three dark and lights the third.
            for (int y = t.y0 + 6; y < t.y1 - 6; y += 10)
                for (int x = t.x0 + 6; x < t.x1 - 6; x += 10)
                    r.rect(x, y, x + 4, y + 5, hash3(x, y, 92) % 3 ? hex("#2a2640") : hex("#e8d58a"));
        }
        fill(r, {b.x0, 200, b.x1, b.y1}, hex("#4a4a50"));
        r.rect(b.x0, 200, b.x1, 202, hex("#8a8a90"));
        // The banner.
        fill(r, {60, 18, 470, 62}, INK_LINE);
        fill(r, {62, 20, 468, 60}, NAVY);
        text_centred(r, 265, 26, "FIRST SHIFT", YELLOW, 2);
        text_centred(r, 265, 44, "COMPLETE", PAPER, 2);
        for (int i = 0; i < 10; ++i) sparkle(r, 40 + i * 50, 80 + int(hash3(i, 1, 93) % 40), 2, YELLOW);
        for (int i = 0; i < 30; ++i) {  // confetti
            const int x = 20 + int(hash3(i, 4, 94) % 490), y = 66 + int(hash3(i, 5, 94) % 80);
            const Rgba c = i % 3 == 0 ? RED : i % 3 == 1 ? YELLOW : hex("#7bc47f");
            r.rect(x, y, x + 2, y + 3, c);
        }
    });
}

// ---------------------------------------------------------------- Vavezira: intro

void draw_restaurant_sign(Raster& r, Box b, bool lit) {
    // The lettering starts 4 and 14 rows below the top and is 7 high, so the box needs at least 21
    // rows; both callers give it 26.
    block(r, b, hex("#3a2440"));
    text_centred(r, b.cx(), b.y0 + 4, "REDIDORA VAVAZA", lit ? hex("#f0a0d0") : hex("#7a5a70"));
    text_centred(r, b.cx(), b.y0 + 14, "DEZOZ & EZEDIR", lit ? YELLOW : hex("#7a6a40"));
}

void second_intro_dispatch(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 170}, hex("#4f5a66"), hex("#2e343c"), 101);
        floor_tiles(r, {b.x0, 170, b.x1, b.y1}, hex("#454c54"), hex("#3f454c"));
        // The site board: one pin everybody avoided.
        const Box map_board{40, 20, 300, 150};
        block(r, map_board, hex("#a7794c"));
        fill(r, map_board.inset(6), hex("#cfd6c4"));
        for (int x = 50; x < 292; x += 24) r.rect(x, 26, x + 1, 144, hex("#b4bca8"));
        for (int y = 32; y < 144; y += 20) r.rect(46, y, 294, y + 1, hex("#b4bca8"));
        r.rect(46, 84, 294, 88, hex("#9aa38c"));
        r.rect(150, 26, 154, 144, hex("#9aa38c"));
        for (Point p : {Point{80, 50}, Point{120, 110}, Point{200, 60}, Point{260, 120}})
            r.circle(p.x, p.y, 3, hex("#3a8a4a"));
        // Each stroke of the cross is drawn twice, one pixel apart, to make it thicker.
        r.line(224, 92, 240, 108, RED);
        r.line(240, 92, 224, 108, RED);
        r.line(225, 92, 241, 108, RED);
        r.line(241, 92, 225, 108, RED);
        r.circle(232, 100, 12, Rgba{194, 59, 59, 60});
        text(r, 206, 114, "VAVEZIRA", RED);
        // Three guards' photos, each crossed out.
        for (int i = 0; i < 3; ++i) {
            // The frames are 50 wide and 62 apart. The figure's size and feet are chosen so that
            // it fits inside the white border.
            const Box photo{330 + i * 62, 30, 380 + i * 62, 92};
            block(r, photo, PAPER);
            fill(r, photo.inset(4), hex("#9ab0bc"));
            person(r, photo.cx(), photo.y1 - 4, 52, guard());
            r.line(photo.x0 + 2, photo.y0 + 2, photo.x1 - 3, photo.y1 - 3, RED);
            r.line(photo.x1 - 3, photo.y0 + 2, photo.x0 + 2, photo.y1 - 3, RED);
            r.line(photo.x0 + 3, photo.y0 + 2, photo.x1 - 2, photo.y1 - 3, RED);
        }
        text(r, 336, 100, "QUIT", RED);
        text(r, 398, 100, "SICK", RED);
        text(r, 454, 100, "MOVED", RED);
        text(r, 454, 110, "ABROAD", RED);
        // The dispatch desk and its radio.
        desk(r, {330, 160, 500, 172}, hex("#5a4a3e"));
        radio(r, 470, 140);
        block(r, {360, 132, 420, 160}, hex("#2f3338"));
        fill(r, {364, 136, 416, 156}, hex("#1f4a3a"));
        text(r, 366, 140, "NEW", hex("#7bc47f"));
        text(r, 366, 148, "SITE", hex("#7bc47f"));
        bubble(r, {60, 170, 300, 212}, {470, 150}, {"DISPATCH TO OFFICER:", "GOT A SITE FOR YOU."});
    });
}

void second_intro_restaurant(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, {b.x0, b.y0, b.x1, 190}, hex("#120f22"), hex("#2a2040"));
        stars(r, {b.x0, b.y0, b.x1, 60}, 40, 112);
        disc(r, 60, 30, 11, PAPER);
        // The closed restaurant, front on.
        const Box front{90, 50, 450, 196};
        block(r, front, hex("#6a4a5a"));
        for (int y = front.y0 + 30; y < front.y1; y += 5) r.rect(front.x0 + 1, y, front.x1 - 1, y + 1, hex("#5a3e4c"));
        r.polygon({{80, 52}, {270, 18}, {460, 52}}, INK_LINE);
        r.polygon({{84, 51}, {270, 20}, {456, 51}}, hex("#8a3a4a"));
        draw_restaurant_sign(r, {150, 30, 390, 56}, false);
        // Windows with the mascots standing in them, eyes lit.
        const Box left{104, 76, 214, 170}, right{326, 76, 436, 170};
        // Frames and dark glass first, then the mascots, then the glare, which must come after
        // them to put them behind the window.
        for (Box w : {left, right}) {
            block(r, w.inset(-2), hex("#3a2a34"));
            fill(r, w, hex("#1a1626"));
        }
        mascot(r, 134, 168, 70, Mascot::Bear);
        mascot(r, 186, 168, 62, Mascot::Chicken);
        mascot(r, 358, 168, 66, Mascot::Bunny);
        mascot(r, 408, 168, 60, Mascot::Fox);
        for (Box w : {left, right})
            for (int y = w.y0; y < w.y1; ++y)
                for (int x = w.x0; x < w.x1; ++x)
                    if ((x - w.x0 + y - w.y0) % 17 < 2) r.put(x, y, with_alpha(PAPER, 40));
        // The door with its sign.
        block(r, {238, 96, 302, 196}, hex("#3a2a34"));
        fill(r, {244, 102, 268, 190}, hex("#1a1626"));
        fill(r, {272, 102, 296, 190}, hex("#1a1626"));
        // The sign bridges the two door leaves, so it follows both.
        block(r, {244, 130, 296, 146}, PAPER);
        text_centred(r, 270, 135, "CLOSED", RED);
        fill(r, {b.x0, 196, b.x1, b.y1}, hex("#2e2c36"));
        dither(r, {b.x0, 196, b.x1, b.y1}, hex("#3a3844"), 0.1, 113);
        // The contract nobody cancelled.
        const Box contract{460, 70, 516, 150};
        paper_sheet(r, contract, 12, 114);
        text_centred(r, 488, 74, "SERVICE", NAVY);
        stamp(r, 488, 128, "ACTIVE", hex("#3a8a4a"), 1);
    });
}

void second_intro_notes(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        fill(r, b, hex("#5a4a3e"));
        floor_planks(r, b, hex("#5a4a3e"), 121);
        // The clipboard.
        block(r, {120, 8, 410, 226}, hex("#9a7a4a"));
        block(r, {230, 4, 300, 18}, STEEL_GREY);
        const Box sheet{132, 20, 398, 222};
        block(r, sheet, PAPER);
        text_centred(r, 265, 28, "SITE NOTES // NIGHT GUARD", NAVY);
        r.rect(140, 38, 390, 39, NAVY);
        // One line per rule, each with its picture.
        block(r, {146, 50, 166, 64}, hex("#3a3f46"));  // a camera
        r.circle(160, 57, 4, GLASS_BLUE);
        r.rect(142, 52, 146, 56, hex("#3a3f46"));
        r.circle(169, 52, 1.5, RED);
        text(r, 180, 54, "WATCH THE CAMERA ALERTS.", INK_LINE);
        r.polygon({{158, 84}, {150, 98}, {157, 98}, {153, 110}, {166, 92}, {159, 92}, {164, 84}}, YELLOW);
        text(r, 180, 94, "RESET ELECTRICAL FAULTS.", INK_LINE);
        block(r, {148, 124, 162, 138}, hex("#d8dcd6"));  // a plug with a no sign
        r.rect(151, 118, 153, 124, STEEL_GREY);
        r.rect(157, 118, 159, 124, STEEL_GREY);
        r.circle(155, 131, 12, Rgba{194, 59, 59, 200});
        r.circle(155, 131, 10, Rgba{0, 0, 0, 0});
        block(r, {148, 124, 162, 138}, hex("#d8dcd6"));
        r.line(146, 140, 165, 121, RED);
        r.line(147, 140, 166, 121, RED);
        text(r, 180, 128, "DO NOT UNPLUG THE", RED);
        text(r, 180, 138, "STAGE CONTROLLER.", RED);
        // The last line, scratched out.
        text(r, 180, 170, "IF THEY MOVE, RUN", INK_LINE);
        // Four nearly parallel strokes run across the words just written, crossing out the start
        // of the line while leaving it legible.
        for (int i = 0; i < 4; ++i) r.line(176, 168 + i * 3, 290, 172 + i * 2, INK_LINE);
        r.rect(250, 176, 262, 180, hex("#3a3438"));  // the hole the pen went through
        text(r, 190, 196, "- THE PREVIOUS GUARD", hex("#8d8a80"));
        // A mascot hand reaching in at the edge.
        mascot(r, 478, 250, 140, Mascot::Bunny);
    });
}

void second_intro_alone(Raster& page) {
    PageBoard board(page);
    board.panel({6, 6, 260, 292}, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 180}, hex("#6a7480"), hex("#3a4048"), 131);
        floor_tiles(r, {b.x0, 180, b.x1, b.y1}, hex("#5a626c"), hex("#545b64"));
        // The phone: the relief officer's message.
        block(r, {70, 24, 196, 200}, hex("#26282e"));
        fill(r, {78, 36, 188, 184}, hex("#1f3a4a"));
        block(r, {84, 44, 182, 96}, PAPER);
        text(r, 90, 50, "RELIEF OFFICER:", NAVY);
        text(r, 90, 62, "CAN'T MAKE IT.", INK_LINE);
        text(r, 90, 72, "SICK. VERY SICK.", INK_LINE);
        text(r, 90, 82, "SUDDENLY.", INK_LINE);
        block(r, {84, 104, 182, 164}, hex("#d8e4ec"));
        text(r, 90, 110, "CORPORATE:", RED);
        text(r, 90, 122, "ONE GUARD IS", INK_LINE);
        text(r, 90, 132, "PLENTY.", INK_LINE);
        text(r, 90, 146, "STAY POSITIVE!", hex("#3a8a4a"));
        r.circle(133, 192, 4, hex("#3a3c42"));
    });
    board.panel({266, 6, 524, 292}, [](Raster& r, Box b) {
        sky(r, b, hex("#1a1626"), hex("#2a2038"));
        // One guard against four of them.
        r.ellipse(310, 200, 30, 7, Rgba{244, 238, 176, 50});
        person(r, 310, 200, 64, guard(), Arms::Down, true);
        text_centred(r, 310, 120, "1", YELLOW, 3);
        mascot(r, 388, 206, 74, Mascot::Bear);
        mascot(r, 436, 200, 66, Mascot::Bunny);
        mascot(r, 484, 206, 70, Mascot::Chicken);
        // Painted last with its feet lowest, so it stands in front of the bear and the bunny it
        // overlaps.
        mascot(r, 412, 214, 58, Mascot::Fox);
        text_centred(r, 440, 40, "4", RED, 3);
        text_centred(r, 392, 18, "VS", PAPER, 2);
    });
}

void second_intro_clock_in(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 176}, hex("#3a2e3e"), hex("#241c28"), 141);
        // Checkered restaurant floor, dim.
        floor_tiles(r, {b.x0, 176, b.x1, b.y1}, hex("#2c2a34"), hex("#4a4652"));
        // Party streamers, long faded.
        for (int x = 10; x < 520; x += 40) r.line(x, 10, x + 20, 24, hex("#6a4a6a"));
        // The time clock on the wall at right, 11:00.
        const Box clock_box{380, 50, 440, 130};
        block(r, clock_box, hex("#8a8a90"));
        fill(r, {388, 60, 432, 78}, hex("#1f3a2a"));
        text_centred(r, 410, 66, "11:00", hex("#7bc47f"));
        block(r, {392, 86, 428, 96}, INK_LINE);
        block(r, {452, 60, 468, 110}, hex("#b09a6a"));  // the card rack
        for (int y = 64; y < 106; y += 8) r.rect(454, y, 466, y + 5, PAPER);
        // The light switch with its warning.
        block(r, {470, 130, 486, 150}, PAPER);
        r.rect(476, 134, 480, 142, INK_LINE);
        text(r, 440, 154, "KEEP ON", RED);
        // Shows the same hour as the digital clock on this page; the title below repeats it, so a
        // change of time touches all three.
        wall_clock(r, 320, 40, 14, 11, 0);
        // A mascot in the far doorway, just visible.
        block(r, {40, 60, 110, 176}, hex("#141018"));
        mascot(r, 75, 176, 96, Mascot::Fox);
        // A dark layer at alpha 140 over the whole doorway dims the mascot to a shape.
        fill(r, {40, 60, 110, 176}, Rgba{20, 16, 24, 140});
        // The layer has dulled the fox's red eye, so it is painted again on top. The position is
        // the one mascot() uses, 3.4 units right and 8.5 down with a unit of 96/44 pixels; the 75,
        // 176 and 96 must match the call above.
        r.circle(75 + 3.4 * 96 / 44.0, 176 - 96 + 8.5 * 96 / 44.0, 2, RED);
        // The officer stands centre-left, torch light on the floor.
        r.polygon({{250, 200}, {520, 160}, {520, 260}}, Rgba{244, 238, 176, 34});
        title(r, 20, 196, "11:00 PM", YELLOW, 2);
    });
}

// ---------------------------------------------------------------- Vavezira: outro

void second_outro_clock_out(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, {b.x0, b.y0, b.x1, 190}, hex("#2a3050"), hex("#c07a70"));
        stars(r, {b.x0, b.y0, b.x1, 40}, 20, 152);
        // The building, every light out.
        const Box front{160, 40, 510, 190};
        block(r, front, hex("#4a3a44"));
        r.polygon({{150, 42}, {335, 10}, {520, 42}}, INK_LINE);
        r.polygon({{154, 41}, {335, 12}, {516, 41}}, hex("#5a2a34"));
        draw_restaurant_sign(r, {215, 20, 455, 46}, false);
        for (Box w : {Box{176, 70, 280, 160}, Box{390, 70, 494, 160}}) {
            block(r, w.inset(-2), hex("#2a1e26"));
            fill(r, w, hex("#100c16"));
        }
        mascot(r, 232, 158, 60, Mascot::Bear, false);  // powered down at last
        block(r, {305, 90, 365, 190}, hex("#2a1e26"));
        // The parking lot and the car.
        fill(r, {b.x0, 190, b.x1, b.y1}, hex("#3a3a42"));
        dither(r, {b.x0, 190, b.x1, b.y1}, hex("#46464e"), 0.1, 153);
        car_side(r, 24, 206, hex("#2a3552"), true);
        // A small guard walking to it, seen from behind.
        person(r, 130, 208, 44, guard());
        // Covers the face in the cap's navy, so that the front view from person() reads as a back.
        // It is placed for a figure 44 high with feet at 208.
        fill(r, {123, 166, 137, 176}, NAVY);
        // The last note from the stage speaker.
        text(r, 370, 100, "DING", hex("#f0a0d0"));
        title(r, 20, 16, "6:00 AM // CLOCK OUT", YELLOW, 2);
    });
}

void second_outro_report(Raster& page) {
    PageBoard board(page);
    board.panel({6, 6, 262, 292}, [](Raster& r, Box b) {
        wall(r, {b.x0, b.y0, b.x1, 170}, hex("#4f5a66"), hex("#2e343c"), 161);
        floor_tiles(r, {b.x0, 170, b.x1, b.y1}, hex("#454c54"), hex("#3f454c"));
        // Dispatch, headset on, asking.
        person(
            r, 130, 176, 96,
            [] {
                Look d;
                d.shirt = hex("#8a5a3a");
                d.hair = hex("#2a1a14");
                return d;
            }(),
            Arms::Forward);
        // An ear cup on the left rim of the head: person() centres the head 7 units below the top
        // with a radius of 6.6, and a unit is 96/40 pixels here. It must follow the figure if that
        // is moved or resized.
        r.circle(130 - 6.6 * 96 / 40.0, 176 - 96 + 7 * 96 / 40.0, 3, INK_LINE);
        desk(r, {40, 160, 230, 172}, hex("#5a4a3e"));
        radio(r, 196, 142);
        bubble(r, {20, 16, 240, 56}, {130, 86}, {"SO, OFFICER...", "WHAT HAPPENED OUT THERE?"});
    });
    board.panel({268, 6, 524, 292}, [](Raster& r, Box b) {
        fill(r, b, hex("#2a2038"));
        // The report form, understated.
        const Box form{290, 20, 500, 216};
        block(r, form, PAPER);
        fill(r, {296, 26, 494, 42}, NAVY);
        text_centred(r, 395, 31, "INCIDENT REPORT", YELLOW);
        text(r, 300, 52, "TYPE:", INK_LINE);
        r.frame(300, 64, 308, 72, INK_LINE);
        r.line(301, 67, 303, 71, hex("#3a8a4a"));
        r.line(303, 71, 308, 63, hex("#3a8a4a"));
        text(r, 314, 65, "ROUTINE PROPERTY", INK_LINE);
        text(r, 314, 75, "PATROL", INK_LINE);
        r.frame(300, 90, 308, 98, INK_LINE);
        text(r, 314, 91, "HAUNTED", hex("#8d8a80"));
        text(r, 300, 112, "NOTES:", INK_LINE);
        text(r, 300, 124, "MINOR ELECTRICAL", INK_LINE);
        text(r, 300, 134, "ISSUES. STAFF A", INK_LINE);
        text(r, 300, 144, "LITTLE ANIMATED.", INK_LINE);
        stamp(r, 395, 170, "NOTHING TO REPORT", RED, 1);
        // A mascot head peeking over the form's edge.
        mascot(r, 486, 260, 90, Mascot::Chicken);
        // The target is above the bubble, so the tail leaves the top edge at row 224. Only 10 rows
        // separate them, less than the limit of 14, and the tip lands exactly on (300, 214).
        bubble(r, {286, 224, 400, 246}, {300, 214}, {"ROUTINE PATROL."});
    });
}

void second_outro_payroll(Raster& page) {
    PageBoard board(page);
    board.panel(FULL, [](Raster& r, Box b) {
        sky(r, b, hex("#2a2450"), hex("#6a4b7e"));
        // Scattered before the banner, slip and mascot, which cover any pieces that fall behind
        // them.
        for (int i = 0; i < 30; ++i) {  // confetti
            const int x = 10 + int(hash3(i, 4, 172) % 510), y = 70 + int(hash3(i, 5, 172) % 100);
            const Rgba c = i % 3 == 0 ? RED : i % 3 == 1 ? YELLOW : hex("#f0a0d0");
            r.rect(x, y, x + 2, y + 3, c);
        }
        fill(r, {40, 14, 490, 62}, INK_LINE);
        fill(r, {42, 16, 488, 60}, hex("#3a2440"));
        text_centred(r, 265, 22, "CORVANE NIGHTS AT VAVEZIRA", hex("#f0a0d0"), 2);
        text_centred(r, 265, 42, "COMPLETE", YELLOW, 2);
        // The pay slip at left, mostly deductions.
        const Box slip{20, 76, 150, 216};
        block(r, slip, PAPER);
        text_centred(r, 85, 82, "PAY SLIP", NAVY);
        // The amounts are plain lettering, not computed, but they add up: 58 - 40 - 12 - 6 = 0,
        // the total written below. The first row is printed in green as income, the others in red.
        const char* const rows[] = {"SHIFT   +$58", "CONTROLLER -$40", "BREAKERS  -$12", "MASCOT HEAD -$6"};
        for (int i = 0; i < 4; ++i) text(r, 26, 98 + i * 12, rows[i], i == 0 ? hex("#3a8a4a") : RED);
        r.rect(26, 148, 144, 149, INK_LINE);
        text(r, 26, 154, "TOTAL     $0", INK_LINE);
        stamp(r, 85, 172, "OVERTIME", RED, 1);
        text_centred(r, 85, 196, "PENDING", RED);
        // A powered-down mascot at right, waving goodbye or not.
        mascot(r, 450, 216, 110, Mascot::Bear, false);
        text(r, 480, 110, "?", PAPER, 2);
    });
}

}  // namespace

std::vector<ComicPage> paint_comic_pages() {
    using Painter = void (*)(Raster&);
    // The names become file names and the order here is the order of the returned pages. Both
    // tables use the same names, and the story folder keeps them apart.
    const std::pair<const char*, Painter> first[] = {
        {"intro_00", first_intro_broke},  {"intro_01", first_intro_advert}, {"intro_02", first_intro_equipment},
        {"intro_03", first_intro_easy},   {"intro_04", first_intro_hired},  {"intro_05", first_intro_go},
        {"outro_00", first_outro_report}, {"outro_01", first_outro_call},   {"outro_02", first_outro_complete},
    };
    const std::pair<const char*, Painter> second[] = {
        {"intro_00", second_intro_dispatch}, {"intro_01", second_intro_restaurant},
        {"intro_02", second_intro_notes},    {"intro_03", second_intro_alone},
        {"intro_04", second_intro_clock_in}, {"outro_00", second_outro_clock_out},
        {"outro_01", second_outro_report},   {"outro_02", second_outro_payroll},
    };
    std::vector<ComicPage> pages;
    for (const auto& [name, paint] : first) {
        pages.push_back({"story1", name});
        // The page is painted in place inside the vector, so the finished raster is not copied in
        // afterwards. The reference is used up before the next push_back, which may move the
        // elements.
        paint(pages.back().art);
    }
    for (const auto& [name, paint] : second) {
        pages.push_back({"story2", name});
        paint(pages.back().art);
    }
    return pages;
}

int forge_cutscenes(const std::string& out_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // All pages are painted and held in memory before the first is written.
    for (const ComicPage& page : paint_comic_pages()) {
        const fs::path folder = fs::path(out_dir) / page.folder;
        // The error code is ignored on purpose of flow: an existing folder is no error, and a
        // missing one makes the save below fail and be reported.
        fs::create_directories(folder, ec);
        // Stops at the first page that cannot be written and returns 1; files written before it
        // stay on disk.
        if (!page.art.save_png_doubled((folder / (page.name + ".png")).string())) {
            std::cerr << "asset_forge: cannot write " << page.folder << "/" << page.name << ".png\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace forge
