// Special sprites: props, pickups, animals, vehicles, donut layers, task and objective markers and
// achievement icons, each centred in the 32 x 32 square. Sprites the game tints (car, rat, alien)
// are painted light, so the tint reads as their colour.
#include <cmath>
#include <functional>
#include <map>

#include "sprites.hpp"

namespace forge {
namespace {

// Shortens the colour literals below; H("#ffffff") gives the Rgba that hex makes of that string.
Rgba H(const char* s) { return hex(s); }
const Rgba WHITE{0xf2, 0xf0, 0xea, 255};
const Rgba STEEL{0xb4, 0xbc, 0xc4, 255};
const Rgba DARK{0x30, 0x32, 0x38, 255};
const Rgba GOLD{0xe2, 0xc2, 0x58, 255};
const Rgba CLEAR{0, 0, 0, 0};

using Painter = std::function<void(Raster&)>;

// These three helpers each start a fresh Mask holding one shape, so a result can be chained with
// minus, plus or clip without touching any other mask. E takes a centre and two radii. R takes two
// corners, not a corner and a size: R(4, 4, 28, 28) is 24 wide, not 28.
Mask E(double cx, double cy, double rx, double ry) { return Mask().ellipse(cx, cy, rx, ry); }
Mask R(double x0, double y0, double x1, double y1) { return Mask().rect(x0, y0, x1, y1); }
// The points are the corners in order around the outline. The vector is taken by value, so a
// braced list or a prepared vector, such as the star of achievement_eap, both work.
Mask P(std::vector<Point> pts) { return Mask().poly(pts); }

// Alpha 80 of 255 keeps the shadow at roughly 31 percent strength. Painters that use it call it
// before anything else, because the figure has to land on top of it.
void ground_shadow(Raster& r, double cx, double cy, double rx, double ry) {
    r.ellipse(cx, cy, rx, ry, {8, 10, 16, 80});
}

// ---- animals ----
struct DogLook {
    // The fields are filled by position in the braced lists of paint_special_sprite, so changing
    // their order here means changing those lists too.
    Rgba coat, patch, ear;
    // Size of the body ellipse and length of the leg, in pixels; dog derives nearly all its other
    // coordinates from these three.
    double length, height, leg;
    // floppy picks a hanging ear over a pointed one. zombie shifts the coat and patch colours and
    // adds ribs, a red eye and a red strip at the muzzle.
    bool floppy, zombie;
};
// Paints a dog in side view, facing right. The body is centred on x 16 and the legs hang from it,
// so breeds of different build still stand on the same ground line.
void dog(Raster& r, DogLook d) {
    ground_shadow(r, 16, 26.5, 11, 2.2);
    // Left, right and top edge of the body. For the bulldog, with length 15, height 7 and leg 3.4,
    // they are 8.5, 23.5 and 24 - 3.4 - 7 = 13.6. A longer leg or a taller body raises the top and
    // leaves the feet where they are.
    double bx0 = 16 - d.length / 2, bx1 = 16 + d.length / 2, top = 24 - d.leg - d.height;
    // A zombie's colours are blended with green rather than replaced, so the breeds stay
    // distinguishable. The ear colour is not blended.
    Rgba coat = d.zombie ? mix(d.coat, H("#7d9a5c"), 0.55) : d.coat;
    Rgba patch = d.zombie ? mix(d.patch, H("#4e6a3a"), 0.5) : d.patch;
    // far legs, body, near legs
    solid(r, R(bx0 + 1.4, 24 - d.leg - 0.5, bx0 + 3, 26), shade(coat, 0.72));
    // The far legs are darker and go down before the body, which then overlaps their tops. The
    // near legs follow in full coat colour, set slightly to the right and 0.4 longer, which gives
    // the depth.
    solid(r, R(bx1 - 3.6, 24 - d.leg - 0.5, bx1 - 2, 26), shade(coat, 0.72));
    solid(r, E(16, top + d.height / 2, d.length / 2, d.height / 2), coat);
    // Position and size are fractions of the body, so the patch stays within the body ellipse for
    // any length and height. On the bulldog it is centred at 17.8, 16.05 with radii 3.3 and 2.1.
    tint_in(r, E(16 + d.length * 0.12, top + d.height * 0.35, d.length * 0.22, d.height * 0.3), patch);
    solid(r, R(bx0 + 2.6, 24 - d.leg - 0.5, bx0 + 4.4, 26.4), coat);
    solid(r, R(bx1 - 2.6, 24 - d.leg - 0.5, bx1 - 0.8, 26.4), coat);
    // tail
    solid(r, P({{bx0 + 0.6, top + 1.6}, {bx0 - 2.6, top - 1.2}, {bx0 - 1.8, top - 1.8}, {bx0 + 1.6, top + 0.6}}), coat);
    // head with muzzle and ear
    double hx = bx1 + 0.6, hy = top - 0.8;
    // The head hangs on the front end of the body, so a longer dog pushes it right. The muzzle tip
    // is at 28.9 for the bulldog and 29.9 for the two breeds of length 17, which leaves about two
    // pixels before the edge of the square.
    solid(r, E(hx, hy, 3.4, 3.0), coat);
    solid(r, E(hx + 2.8, hy + 1.2, 2.0, 1.5), d.zombie ? shade(coat, 0.9) : shade(coat, 1.1));
    // Masks take fractions, but single pixels need whole numbers, and int() cuts the fraction off.
    // The bulldog's nose at 28.7, 13.4 becomes pixel 28, 13.
    px(r, int(hx + 4.6), int(hy + 0.6), DARK);
    // The hanging ear reaches down to hy + 2.2 across the head. The pointed one rises to hy - 5.2,
    // which is y 7 for the shepherd.
    if (d.floppy)
        solid(r, P({{hx - 2, hy - 2}, {hx + 0.4, hy - 2.2}, {hx - 0.2, hy + 2.2}, {hx - 1.8, hy + 1.8}}), d.ear);
    else solid(r, P({{hx - 1.8, hy - 1.8}, {hx - 0.6, hy - 5.2}, {hx + 0.6, hy - 2.2}}), d.ear);
    px(r, int(hx + 1), int(hy - 0.6), d.zombie ? H("#ff4040") : DARK);
    if (d.zombie) {
        // Three ribs, each one pixel wide and two tall, at x 15, 17 and 19. They start at
        // mid-body, row 17 for the bulldog, and must come after the coat and patch or they would
        // be covered.
        for (int i = 0; i < 3; ++i)
            r.rect(int(15 + i * 2), int(top + d.height / 2), int(16 + i * 2), int(top + d.height / 2 + 2),
                   H("#e6ddc4"));
        r.rect(int(hx + 2), int(hy + 2), int(hx + 4), int(hy + 3), H("#7a1a1a"));
    }
}

// Shared body of the four animatronics. It paints no head: head_extra must do that, normally
// through animatronic_face, and receives the fur colour so that head and body match. body_extra
// runs last, so a bow tie or bib lies over both. Both callbacks must be set, since calling an
// empty std::function throws.
void animatronic(Raster& r, Rgba fur, Rgba belly, std::function<void(Raster&, Rgba)> head_extra,
                 std::function<void(Raster&)> body_extra) {
    ground_shadow(r, 16, 29, 9, 2);
    const Rgba metal = H("#8e949a");
    solid(r, R(12, 22, 15, 29), shade(fur, 0.8));
    solid(r, R(17, 22, 20, 29), shade(fur, 0.8));
    // Thin metal joints halfway down the legs, painted over the fur. The pixels at the arms
    // further down do the same for the elbows.
    tint_in(r, R(12, 24.6, 15, 25.4), metal), tint_in(r, R(17, 24.6, 20, 25.4), metal);
    solid(r, E(16, 17.5, 6.6, 6.4), fur);
    tint_in(r, E(16, 19, 4, 3.8), belly);
    solid(r, R(8, 13.4, 10.6, 21), fur), solid(r, R(21.4, 13.4, 24, 21), fur);
    px(r, 9, 16, metal), px(r, 22, 16, metal);
    head_extra(r, fur);
    body_extra(r);
}
// hy is the vertical centre of the head, and every feature is placed from it. The ellipse follows
// fractions, while the eyes snap to whole rows: at 8 they start on row 8, at the chicken's 7.6 on
// row 7. Ears that should tuck behind the head are painted before this call, and hats, beaks or
// patches after it.
void animatronic_face(Raster& r, Rgba fur, Rgba muzzle, double hy = 8) {
    solid(r, E(16, hy, 6.2, 5.4), fur);
    tint_in(r, E(16, hy + 2.4, 3.4, 2.2), muzzle);
    r.rect(13, int(hy), 15, int(hy) + 2, H("#f6e8b8")), r.rect(17, int(hy), 19, int(hy) + 2, H("#f6e8b8"));
    // The eyes cover columns 13 to 14 and 17 to 18. Both pupils sit in the right-hand column of
    // their eye, so the face looks to the right.
    px(r, 14, int(hy) + 1, H("#1a1a1a")), px(r, 18, int(hy) + 1, H("#1a1a1a"));
    r.rect(14, int(hy + 3.4), 18, int(hy + 4.4), H("#2a1a1a"));
    // Teeth on the mouth's own row: odd columns 15 and 17 turn light, even ones keep the mouth
    // colour.
    for (int x = 14; x < 18; x += 1) px(r, x, int(hy + 3.4), x % 2 ? H("#ddd7bd") : H("#2a1a1a"));
}

// ---- donut layers ----
Mask donut_ring(double rx, double ry, double hole) { return E(16, 16, rx, ry).minus(E(16, 15.6, hole, hole * 0.8)); }

// ---- icons ----
void medal(Raster& r, Rgba face, Rgba rim) {
    solid(r, P({{10, 1}, {14, 1}, {17, 9}, {13, 9}}), H("#2c6a9a"));
    solid(r, P({{18, 1}, {22, 1}, {19, 9}, {15, 9}}), H("#b83a3a"));
    solid(r, E(16, 18, 11, 11), rim);
    solid(r, E(16, 18, 8.6, 8.6), face, false);
}
// Wraps a symbol in a complete painter that draws the medal and then the symbol on it, so the
// achievement entries only supply a face colour and their own drawing.
Painter icon(Rgba face, std::function<void(Raster&)> symbol) {
    // Captured by value on purpose: the lambda is stored in the static map and runs long after
    // icon has returned, when references to its parameters would dangle.
    return [face, symbol](Raster& r) {
        medal(r, face, GOLD);
        symbol(r);
    };
}

// Table from sprite id to painter, built on the first call and kept for the rest of the run, so
// the returned reference stays valid. The map sorts by id, which means the order of entries here
// has no effect on the order of special_sprite_ids. Ids must be unique: of two entries with the
// same id only one is kept, without an error.
const std::map<std::string, Painter>& painters() {
    static const std::map<std::string, Painter> m = {
        // ---- vehicles and props ----
        {"car",
         [](Raster& r) {
             // Seen from above with the front to the right: the windscreen is at x 19.4 to 22.6,
             // pale headlights are at x 28 and red tail lights at x 2.
             ground_shadow(r, 16.6, 17.4, 15.6, 8.6);
             Rgba body = H("#e4e6e8");
             // Each minus takes a single pixel off one corner of the 28 x 14 body, which rounds
             // it.
             solid(r,
                   Mask()
                       .rect(2, 9, 30, 23)
                       .minus(R(2, 9, 3, 10))
                       .minus(R(29, 9, 30, 10))
                       .minus(R(2, 22, 3, 23))
                       .minus(R(29, 22, 30, 23)),
                   body);
             solid(r, R(9, 10.4, 23, 21.6), shade(body, 1.06));    // roof
             // The windows lie inside the roof rectangle, so they can only be painted after it.
             tint_in(r, R(19.4, 10.8, 22.6, 21.2), H("#4a6a80"));  // windscreen
             tint_in(r, R(9.4, 10.8, 11.6, 21.2), H("#3e5a6e"));   // rear window
             tint_in(r, R(12.6, 10.4, 18.6, 11.2), H("#3e5a6e")), tint_in(r, R(12.6, 20.8, 18.6, 21.6), H("#3e5a6e"));
             r.rect(28, 10, 30, 12, H("#fff2b0")), r.rect(28, 20, 30, 22, H("#fff2b0"));
             r.rect(2, 10, 3, 12, H("#d83030")), r.rect(2, 20, 3, 22, H("#d83030"));
             // The body fills rows 9 to 22, so the tyres on rows 8 and 23 show as one-pixel strips
             // along its sides.
             for (int x : {6, 24}) r.rect(x, 8, x + 3, 9, DARK), r.rect(x, 23, x + 3, 24, DARK);
         }},
        {"crate",
         [](Raster& r) {
             ground_shadow(r, 17, 27, 12, 2.4);
             Rgba wood = H("#b07a44");
             solid(r, R(5, 7, 27, 27), wood);
             // Plank grooves on rows 11, 16, 21 and 26. The metal band painted further down covers
             // the one on row 16.
             for (int y = 11; y < 27; y += 5) r.rect(6, y, 26, y + 1, shade(wood, 0.72));
             // plus joins the left and right edge bands into one mask, so a single call colours
             // both.
             tint_in(r, R(5, 7, 7, 27).plus(R(25, 7, 27, 27)), H("#7c8288"));
             tint_in(r, R(5, 15.6, 27, 17.2), H("#7c8288"));
             solid(r, R(14, 15, 18, 20), H("#e0c050"));
             px(r, 16, 17, DARK), px(r, 16, 18, DARK);
         }},
        {"broken_light",
         [](Raster& r) {
             solid(r, R(14.6, 2, 17.4, 9), DARK);
             solid(r, P({{8, 9}, {24, 9}, {21, 15}, {11, 15}}), H("#6a7078"));
             // The wedge is cut from the bulb's mask before painting. Its point at y 20 nearly
             // reaches the bulb's lower edge at 20.2, which splits the glass almost in two.
             solid(r, E(16, 16.6, 4.4, 3.6).minus(P({{15, 13}, {19, 13}, {16, 20}})), H("#d8d2a0"));
             r.line(16, 14, 14, 19, DARK), r.line(17, 15, 19, 19, DARK);
             // Each spark is a yellow pixel with a paler one diagonally below it, so a listed
             // position needs room for one more pixel to the right and down.
             for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 19}, {23, 20}, {12, 24}, {21, 25}, {16, 27}})
                 px(r, x, y, H("#ffe45a")), px(r, x + 1, y + 1, H("#fff6b0"));
             r.line(8, 21, 6, 24, H("#ffe45a")), r.line(24, 18, 27, 20, H("#ffe45a"));
         }},
        {"broken_window",
         [](Raster& r) {
             solid(r, R(4, 4, 28, 28), H("#8a6a44"));
             Mask glass = R(6, 6, 26, 26);
             // The blend weight depends on x + y, so it is constant along a diagonal and gives
             // slanted bands that repeat every 9 pixels. It runs from 0 to 8 / 12: pixel 6, 6 has
             // 12 % 9 = 3, hence 0.25.
             for (int y = 6; y < 26; ++y)
                 for (int x = 6; x < 26; ++x)
                     if (glass.at(x, y)) r.set(x, y, mix(H("#7fb0c8"), H("#b8dcea"), ((x + y) % 9) / 12.0));
             // The cross bars must follow the loop, which writes the whole pane including the area
             // under them.
             r.rect(6, 15, 26, 17, H("#8a6a44")), r.rect(15, 6, 17, 26, H("#8a6a44"));
             // The hole is cut after the pane is finished and before the cracks. Three cracks
             // start at 11, 10, inside the hole, and an erase after them would remove their inner
             // ends.
             erase(r, P({{9, 8}, {14, 9}, {12, 13}, {8, 12}}));
             for (auto [a, b, c, d] : std::vector<std::array<int, 4>>{
                      {11, 10, 6, 6}, {11, 10, 14, 14}, {11, 10, 7, 14}, {20, 20, 25, 25}, {20, 20, 18, 25}})
                 r.line(a, b, c, d, H("#f4fbff"));
         }},
        {"shopping_cart",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 11, 2);
             Rgba wire = H("#c4ccd4");
             solid(r, P({{5, 9}, {27, 9}, {24, 21}, {8, 21}}), wire);
             // The upright wires lean one pixel to the left on the way down. They and the level
             // wires on rows 12, 15 and 18 go over the filled basket, whose colour shows between
             // them.
             for (int x = 8; x < 26; x += 3) r.line(x, 10, x - 1, 20, shade(wire, 0.7));
             for (int y = 12; y < 21; y += 3) r.line(6, y, 26, y, shade(wire, 0.7));
             solid(r, R(3, 6, 6, 8), H("#d03a3a"));
             r.line(5, 8, 6, 10, DARK);
             solid(r, R(8, 21, 25, 23), DARK);
             for (int x : {9, 23}) solid(r, E(x, 25.4, 1.6, 1.6), DARK);
         }},
        {"cart_enemy",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 12, 2.2);
             Rgba wire = H("#a8a090");
             solid(r, P({{4, 8}, {28, 8}, {25, 21}, {7, 21}}), wire);
             for (int x = 7; x < 27; x += 3) r.line(x, 9, x - 1, 20, H("#6a5a4a"));
             // Each eye is a red 4 x 3 block with a pale 2 x 1 core, painted over the wires. Both
             // blocks must move together to keep the core centred.
             r.rect(9, 11, 13, 14, H("#ff3030")), r.rect(19, 11, 23, 14, H("#ff3030"));
             r.rect(10, 12, 12, 13, H("#ffd0a0")), r.rect(20, 12, 22, 13, H("#ffd0a0"));
             r.polygon({{10, 16}, {22, 16}, {20, 19}, {12, 19}}, H("#2a1010"));
             // Teeth at columns 12, 14, 16, 18 and 20 on the top row of the mouth.
             for (int x = 12; x < 21; x += 2) px(r, x, 16, WHITE);
             solid(r, R(7, 21, 26, 23), DARK);
             for (int x : {9, 24}) solid(r, E(x, 25.4, 1.7, 1.7), DARK);
             px(r, 6, 9, H("#8a4a2a")), px(r, 26, 18, H("#8a4a2a"));
         }},
        {"golf_cart_db",
         [](Raster& r) {
             ground_shadow(r, 16, 25, 14, 3);
             solid(r, R(4, 11, 28, 23), WHITE);
             solid(r, R(6, 7, 20, 9), H("#2e6a3a"));
             // The roof ends at y 9 and the body begins at y 11; these two posts bridge the gap.
             r.line(7, 9, 7, 12, DARK), r.line(19, 9, 19, 12, DARK);
             tint_in(r, R(5, 12, 12, 17), H("#2e6a3a"));
             tint_in(r, R(22, 12, 27, 16), H("#6fa4c0"));
             r.rect(13, 18, 21, 20, H("#e0c050"));
             for (int x : {8, 24}) solid(r, E(x, 24, 2.2, 2.2), DARK);
         }},
        {"security_camera_db",
         [](Raster& r) {
             solid(r, R(22, 4, 26, 12), H("#5a6068"));
             solid(r, P({{5, 12}, {21, 9}, {23, 16}, {7, 20}}), H("#e2e4e6"));
             solid(r, E(6.4, 16, 2.6, 3.2), DARK);
             px(r, 6, 15, H("#6ad0ff"));
             solid(r, E(19, 12.4, 1.2, 1.2), H("#ff3030"), false);
             solid(r, R(12, 19, 15, 24), H("#5a6068"));
         }},
        {"incident_beacon",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 9, 2);
             solid(r, R(9, 20, 23, 28), DARK);
             solid(r, P({{11, 20}, {21, 20}, {20, 9}, {12, 9}}), H("#f08a2a"));
             tint_in(r, R(11, 13, 22, 15), H("#f4f0e0"));
             solid(r, E(16, 7, 4, 3), H("#ffdd55"));
             r.rect(15, 5, 17, 7, WHITE);
             for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 4}, {23, 4}, {7, 8}, {25, 8}})
                 px(r, x, y, H("#ffdd55"));
         }},
        {"containment_projector",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 11, 2);
             solid(r, P({{8, 28}, {24, 28}, {21, 21}, {11, 21}}), H("#4a5260"));
             solid(r, R(10, 12, 22, 21), H("#8a96a6"));
             solid(r, E(16, 11, 5, 3), H("#2a3440"));
             solid(r, E(16, 10.4, 3, 1.8), H("#7ae0ff"), false);
             // Alpha 70 of 255 makes the projected glow faint. It spans y 2.4 to 9.6 and so dips
             // into the emitter painted just before it.
             r.ellipse(16, 6, 9, 3.6, {0x7a, 0xe0, 0xff, 70});
             r.rect(12, 15, 20, 16, H("#7ae0ff")), r.rect(12, 18, 16, 19, H("#e6f0f8"));
         }},
        {"executive_override",
         [](Raster& r) {
             solid(r, R(6, 8, 26, 25), H("#25262c"));
             tint_in(r, R(6, 8, 26, 10), GOLD);
             solid(r, E(16, 17, 4.6, 4.6), H("#d02828"));
             // The highlight is centred one pixel up and left of the button's centre, which makes
             // the button look domed and lit from that side.
             r.ellipse(15, 16, 2, 1.6, H("#ff7a7a"));
             r.rect(8, 22, 12, 23, GOLD), r.rect(20, 22, 24, 23, GOLD);
         }},
        // ---- pickups ----
        {"coffee",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 6.6, 1.6);
             solid(r, P({{10, 11}, {22, 11}, {20.4, 28}, {11.6, 28}}), H("#f0ece4"));
             tint_in(r, R(10, 17, 22, 22), H("#8a5a34"));
             // The lid reaches one pixel past the cup on both sides and overlaps its top edge, so
             // it is painted after the cup.
             solid(r, R(9, 8.6, 23, 11.4), H("#3a2c24"));
             r.rect(15, 19, 17, 20, WHITE);
             // Two wisps of steam that zigzag as mirror images: columns 14 and 18 on row 2, 15 and
             // 17 on row 3, and so on up to row 7.
             for (int y = 2; y < 8; ++y)
                 px(r, 14 + (y % 2), y, {230, 230, 230, 150}), px(r, 18 - (y % 2), y, {230, 230, 230, 130});
         }},
        {"creatine",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 6.6, 1.6);
             solid(r, R(10, 9, 22, 28), H("#f4f4f4"));
             tint_in(r, R(10, 15, 22, 22), H("#2a6ad0"));
             r.rect(13, 17, 19, 18, WHITE), r.rect(13, 19, 17, 20, WHITE);
             solid(r, R(11, 5, 21, 9), H("#2a2c32"));
             solid(r, R(14, 2, 18, 5), H("#d03a3a"));
         }},
        {"handcuffs",
         [](Raster& r) {
             Rgba s = STEEL;
             // Each cuff is a disc of radius 6 less one of 3.6, a ring 2.4 thick. The centres are
             // 12 apart, so the rings just touch at x 16, and the link painted afterwards covers
             // that joint.
             solid(r, E(10, 17, 6, 6).minus(E(10, 17, 3.6, 3.6)), s);
             solid(r, E(22, 17, 6, 6).minus(E(22, 17, 3.6, 3.6)), s);
             solid(r, R(14.6, 16, 17.4, 18), shade(s, 0.8));
             px(r, 8, 13, WHITE), px(r, 20, 13, WHITE);
         }},
        {"police_call",
         [](Raster& r) {
             solid(r, R(11, 8, 21, 28), H("#23252b"));
             tint_in(r, R(12.4, 10, 19.6, 16), H("#8ac0d0"));
             for (int y = 18; y < 26; y += 2) r.rect(13, y, 19, y + 1, H("#4a4d55"));
             solid(r, R(17, 2, 19, 8), H("#23252b"));
             solid(r, E(10, 5, 2.6, 2.6), H("#3a6aff"));
             solid(r, E(23, 5, 2.6, 2.6), H("#ff3a3a"));
         }},
        {"steroid",
         [](Raster& r) {
             solid(r, P({{5, 24}, {22, 7}, {25, 10}, {8, 27}}), H("#e8f0f0"));
             // Barrel, fluid, needle and plunger all follow one diagonal, so they have to be moved
             // together. The fluid stops well short of the needle end, which makes the barrel look
             // partly filled.
             Mask fluid = P({{9, 22}, {19, 12}, {21, 14}, {11, 24}});
             tint_in(r, fluid, H("#5ad06a"));
             r.line(22, 8, 27, 3, STEEL);
             solid(r, P({{3, 22}, {6, 25}, {4, 27}, {1, 24}}), H("#5a6068"));
         }},
        {"shift_chew",
         [](Raster& r) {
             solid(r, R(6, 10, 26, 23), H("#3fcf8a"));
             tint_in(r, R(6, 14, 26, 18), H("#f2f0e6"));
             r.rect(9, 15, 23, 17, H("#d0406a"));
             for (int x = 8; x < 26; x += 4) px(r, x, 12, WHITE), px(r, x + 2, 20, WHITE);
             solid(r, R(20, 6, 26, 10), H("#f2ecd8"));
         }},
        {"slushie",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 6.6, 1.6);
             solid(r, P({{10, 12}, {22, 12}, {20.6, 28}, {11.4, 28}}), H("#e6f2ff"));
             tint_in(r, P({{10.4, 13}, {21.6, 13}, {20.6, 26}, {11.4, 26}}), H("#3a8ae6"));
             solid(r, E(16, 11.6, 6.4, 3.2), H("#7ac0ff"));
             // Two lines one column apart make a straw two pixels wide. It starts at y 11, on the
             // dome of ice, and therefore comes after it.
             r.line(18, 11, 21, 2, H("#e63a6a")), r.line(19, 11, 22, 2, H("#e63a6a"));
         }},
        {"pink_doughnut",
         [](Raster& r) {
             ground_shadow(r, 16, 25, 12, 2.4);
             solid(r, donut_ring(12, 9.6, 3.6), H("#c88a4c"));
             // The icing is smaller than the ring outside and has a wider hole, so a rim of dough
             // stays visible on both edges. The same mask later decides which sprinkles are kept.
             Mask icing = E(16, 15, 10.4, 8).minus(E(16, 15.4, 4.4, 3.4));
             tint_in(r, icing, H("#f58ab8"));
             Rgba cols[] = {H("#ffffff"), H("#ffe45a"), H("#5ad0ff"), H("#7ae07a")};
             // Fourteen steps of 0.9 radians go round the ring about twice. The radii vary with i
             // so that the second lap does not repeat the first: sprinkle 0 falls on 22, 15 and
             // sprinkle 7, at almost the same angle, on 23, 15. Points outside the icing are
             // skipped.
             for (int i = 0; i < 14; ++i) {
                 double a = i * 0.9;
                 int x = int(16 + std::cos(a) * (6.4 + (i % 3))), y = int(15 + std::sin(a) * (5 + (i % 2)));
                 if (icing.at(x, y)) px(r, x, y, cols[i % 4]);
             }
         }},
        // ---- creatures ----
        {"rat",
         [](Raster& r) {
             ground_shadow(r, 16, 24.6, 10, 2);
             Rgba fur = H("#dcd8d2");
             // Two lines side by side form the tail. They are drawn before the body so that it can
             // overlap the root.
             r.line(5, 21, 2, 16, H("#e8b8b0")), r.line(6, 22, 3, 17, H("#e8b8b0"));
             solid(r, E(14, 19.4, 8.4, 4.6), fur);
             solid(r, E(22.6, 19.6, 4.2, 3.4), fur);
             solid(r, P({{25, 18}, {29.4, 20.6}, {25, 22}}), fur);
             px(r, 29, 20, H("#e8909a"));
             solid(r, E(21, 15.6, 1.8, 1.8), H("#eab8b4"));
             px(r, 24, 18, DARK);
             for (int x : {10, 18}) r.rect(x, 23, x + 2, 25, H("#e8b8b0"));
         }},
        {"alien",
         [](Raster& r) {
             ground_shadow(r, 16, 29, 7, 1.8);
             Rgba skin = H("#d6e6d2");
             solid(r, R(13, 22, 15, 29), skin), solid(r, R(17, 22, 19, 29), skin);
             solid(r, P({{12, 14}, {20, 14}, {21, 23}, {11, 23}}), skin);
             solid(r, R(9, 15, 11.6, 22), skin), solid(r, R(20.4, 15, 23, 22), skin);
             solid(r, E(16, 8.6, 7.4, 6.6), skin);
             // The eyes mirror each other around x 16. A shape's coordinate x becomes 32 - x, as
             // 10.6 does 21.4, but a single pixel becomes 31 - x, because pixel 12 covers 12 to
             // 13. Hence the glints at 12 and 19.
             r.polygon({{10.6, 7.4}, {15, 9}, {14, 12}, {11, 10.6}}, H("#101820"));
             r.polygon({{21.4, 7.4}, {17, 9}, {18, 12}, {21, 10.6}}, H("#101820"));
             px(r, 12, 8, H("#7ad0ff")), px(r, 19, 8, H("#7ad0ff"));
             r.rect(15, 13, 17, 14, shade(skin, 0.7));
         }},
        {"xeno_stalker",
         [](Raster& r) {
             ground_shadow(r, 16, 26, 13, 2.4);
             Rgba shell = H("#3f4e48"), hi = H("#6a8478");
             // Three pairs of splayed legs, 5 pixels apart; the first pair runs from 10 to 7 and
             // from 12 to 15. Their tops at y 20 lie inside the shell ellipse, which is painted
             // next and hides them.
             for (int i = 0; i < 3; ++i) {
                 r.line(10 + i * 5, 20, 7 + i * 5, 26, shell), r.line(12 + i * 5, 20, 15 + i * 5, 26, shell);
             }
             solid(r, E(15, 17.6, 9, 4.6), shell);
             for (int x = 9; x < 22; x += 3) r.rect(x, 14, x + 2, 15, hi);
             solid(r, E(25.6, 14.6, 4.6, 3.2), shade(shell, 1.1));
             solid(r, P({{26, 12}, {31, 9.6}, {30.4, 12.6}}), shade(shell, 1.1));
             r.rect(26, 16, 30, 17, H("#1a1a1a"));
             // Same tooth pattern as in animatronic_face: columns 27 and 29 are light, 26 and 28
             // keep the jaw colour.
             for (int x = 26; x < 30; x += 1) px(r, x, 16, x % 2 ? H("#e6e0c8") : H("#1a1a1a"));
             px(r, 27, 13, H("#b6ff6a")), px(r, 29, 13, H("#b6ff6a"));
         }},
        {"skeleton",
         [](Raster& r) {
             ground_shadow(r, 16, 29, 7, 1.8);
             Rgba bone = H("#ece6d2");
             solid(r, E(16, 7, 4.6, 4.4), bone);
             r.rect(13, 6, 15, 8, DARK), r.rect(17, 6, 19, 8, DARK);
             for (int x = 14; x < 19; x += 2) px(r, x, 10, DARK);
             solid(r, R(15.4, 11, 16.6, 22), bone);
             // Ribs on rows 13, 15, 17 and 19, with an empty row between them where only the spine
             // shows.
             for (int y = 13; y < 20; y += 2) solid(r, R(12, y, 20, y + 1), bone, false);
             r.line(12, 13, 9, 21, bone), r.line(20, 13, 23, 21, bone);
             r.line(15, 22, 13, 29, bone), r.line(17, 22, 19, 29, bone);
             // The pelvis comes last and covers the spot where the spine and both leg lines meet.
             solid(r, R(13, 21, 19, 23), bone);
         }},
        {"animatronic_bear",
         [](Raster& r) {
             animatronic(
                 r, H("#8a5a36"), H("#c89a6a"),
                 [](Raster& r, Rgba fur) {
                     // Ears before the face, so that the head overlaps their lower halves; the hat
                     // comes after it and sits on top. Its crown starts at y -1 and so runs off
                     // the upper edge of the square.
                     solid(r, E(10.4, 3.4, 2.4, 2.4), fur), solid(r, E(21.6, 3.4, 2.4, 2.4), fur);
                     animatronic_face(r, fur, H("#c89a6a"));
                     solid(r, R(12.6, -1, 19.4, 2.6), H("#23232a"));
                     solid(r, R(11, 2.4, 21, 3.4), H("#23232a"));
                 },
                 [](Raster& r) {
                     // A bow tie from one polygon: at x 16 the upper and lower edges are only 0.2
                     // apart, at 13.4 and 13.6, which pinches the middle into a knot.
                     solid(r, P({{13, 12}, {16, 13.4}, {19, 12}, {19, 15}, {16, 13.6}, {13, 15}}), H("#23232a"));
                 });
         }},
        {"animatronic_bunny",
         [](Raster& r) {
             animatronic(
                 r, H("#6e6ad0"), H("#b8b4f0"),
                 [](Raster& r, Rgba fur) {
                     // The ears start at y -2, beyond the upper edge, and end at y 5. The head
                     // begins at 2.6 and is painted over their base.
                     solid(r, R(10.4, -2, 13.4, 5), fur), solid(r, R(18.6, -2, 21.6, 5), fur);
                     tint_in(r, R(11.4, -1, 12.4, 4), H("#e6a0c8")), tint_in(r, R(19.6, -1, 20.6, 4), H("#e6a0c8"));
                     animatronic_face(r, fur, H("#b8b4f0"));
                 },
                 [](Raster& r) {
                     solid(r, P({{13, 12}, {16, 13.4}, {19, 12}, {19, 15}, {16, 13.6}, {13, 15}}), H("#d03030"));
                 });
         }},
        {"animatronic_chicken",
         [](Raster& r) {
             animatronic(
                 r, H("#e8c840"), H("#f4e6a0"),
                 [](Raster& r, Rgba fur) {
                     // The face comes first here, because the beak has to cover the muzzle and
                     // mouth that animatronic_face draws. The three comb tips are then set on the
                     // top of the head.
                     animatronic_face(r, fur, H("#f08a2a"), 7.6);
                     solid(r, P({{14, 9.6}, {18, 9.6}, {16, 13}}), H("#f08a2a"));
                     for (int x = 14; x < 19; x += 2) solid(r, E(x, 2, 1.2, 1.4), H("#d03030"));
                 },
                 [](Raster& r) {
                     solid(r, P({{11, 13}, {21, 13}, {19, 20}, {13, 20}}), WHITE);
                     r.rect(13, 15, 19, 16, H("#d03030"));
                     r.rect(13, 17, 19, 18, H("#3a8ad0"));
                 });
         }},
        {"animatronic_fox",
         [](Raster& r) {
             animatronic(
                 r, H("#b8442e"), H("#e6c0a0"),
                 [](Raster& r, Rgba fur) {
                     solid(r, P({{9, 6}, {11, -1}, {14, 4}}), fur), solid(r, P({{18, 4}, {21, -1}, {23, 6}}), fur);
                     animatronic_face(r, fur, H("#e6c0a0"));
                     // This covers the right eye at columns 17 to 18, rows 8 to 9, so it has to
                     // follow animatronic_face.
                     solid(r, E(18, 8.6, 2.2, 1.8), H("#1a1a1a"));  // eye patch
                     r.line(18, 6, 22, 5, H("#1a1a1a"));
                 },
                 [](Raster& r) {
                     r.line(23, 21, 25, 23, H("#c8ccd0")), r.line(25, 23, 24, 25, H("#c8ccd0"));  // hook
                     for (int x = 12; x < 20; x += 3) px(r, x, 22, H("#5a1a10"));
                 });
         }},
        // ---- donut layers: base, four icings, two toppings ----
        {"donut_base",
         [](Raster& r) {
             // Bottom layer of the stack and the one that brings the shadow and the dough. The
             // icing and topping entries leave both out, as a shadow repeated in a layer above
             // would fall across the dough.
             ground_shadow(r, 16, 25, 12, 2.4);
             solid(r, donut_ring(12, 9.6, 3.6), H("#c98b4e"));
             // The same ring cut to y 21 and below, for a darker underside. Both calls need equal
             // ring sizes or the shading would leave the dough's outline.
             tint_in(r, donut_ring(12, 9.6, 3.6).clip(R(0, 21, 32, 32)), H("#a86a34"));
         }},
        {"donut_icing_glaze",
         [](Raster& r) {
             // Alpha 170 of 255 lets about a third of the dough show through the glaze. The mask
             // is repeated in the other icings and in pink_doughnut; change all of them together
             // to keep the layers interchangeable.
             tint_in(r, E(16, 15, 10.4, 8).minus(E(16, 15.4, 4.4, 3.4)), {0xf6, 0xee, 0xd8, 170});
             px(r, 11, 11, WHITE), px(r, 12, 11, WHITE);
         }},
        {"donut_icing_chocolate",
         [](Raster& r) {
             Mask m = E(16, 15, 10.4, 8).minus(E(16, 15.4, 4.4, 3.4));
             tint_in(r, m, H("#5a3420"));
             // Mask(m) copies the icing mask, so the clip works on the copy and m stays whole. The
             // icing begins at y 7, so the lighter colour falls on its top three rows, 7 to 9.
             tint_in(r, Mask(m).clip(R(0, 0, 32, 10)), H("#7a4a2e"));
         }},
        {"donut_icing_strawberry",
         [](Raster& r) {
             Mask m = E(16, 15, 10.4, 8).minus(E(16, 15.4, 4.4, 3.4));
             tint_in(r, m, H("#f08aa8"));
             tint_in(r, Mask(m).clip(R(0, 0, 32, 10)), H("#f8b0c8"));
         }},
        {"donut_icing_vanilla",
         [](Raster& r) {
             Mask m = E(16, 15, 10.4, 8).minus(E(16, 15.4, 4.4, 3.4));
             tint_in(r, m, H("#f4e8c4"));
             tint_in(r, Mask(m).clip(R(0, 0, 32, 10)), H("#fff6de"));
         }},
        {"donut_topping_sprinkles",
         [](Raster& r) {
             // Both toppings use a mask slightly smaller than the icing, with a slightly larger
             // hole, so no sprinkle or drizzle can hang over the icing's edge.
             Mask m = E(16, 15, 10, 7.6).minus(E(16, 15.4, 4.8, 3.8));
             Rgba cols[] = {H("#ffffff"), H("#ffe45a"), H("#5ad0ff"), H("#7ae07a"), H("#e64a4a")};
             for (int i = 0; i < 22; ++i) {
                 // Position comes from hash3 of the index with a different second argument for x
                 // and y, not from a running random state. The ranges, 5 to 26 and 7 to 22, frame
                 // the topping mask. Hits in the hole or corners are dropped, so at most 22
                 // sprinkles appear.
                 int x = int(hash3(i, 1, 77) % 22) + 5, y = int(hash3(i, 2, 77) % 16) + 7;
                 if (m.at(x, y)) px(r, x, y, cols[i % 5]);
             }
         }},
        {"donut_topping_drizzle",
         [](Raster& r) {
             Mask m = E(16, 15, 10, 7.6).minus(E(16, 15.4, 4.8, 3.8));
             for (int x = 6; x < 27; ++x) {
                 // A wave between rows 8 and 14. At x 6, 2.6 * sin(5.4) is about -2.01, which
                 // rounds to -2 and gives row 9. lround is needed because int() alone would cut
                 // toward zero and flatten the peaks.
                 int y = 11 + int(std::lround(2.6 * std::sin(x * 0.9)));
                 // A second wave runs 6 rows below the first; the mask test breaks both at the
                 // hole and at the outer edge.
                 for (int yy : {y, y + 6})
                     if (m.at(x, yy)) px(r, x, yy, H("#3a2014"));
             }
         }},
        // ---- task and objective markers ----
        {"story_objective",
         [](Raster& r) {
             solid(r, P({{16, 2}, {28, 16}, {16, 30}, {4, 16}}), H("#e6e05a"));
             // Bar and dot of an exclamation mark, with a gap of two pixels between y 18 and 20.
             solid(r, R(14.6, 8, 17.4, 18), H("#2a2a20"), false);
             solid(r, R(14.6, 20, 17.4, 23), H("#2a2a20"), false);
         }},
        {"spill_task",
         [](Raster& r) {
             // The three ellipses form one mask, so the puddle is painted once as a single shape.
             // Painted one by one, each translucent ellipse would be laid over its neighbour.
             solid(r, Mask().ellipse(15, 21, 10, 5).ellipse(22, 19, 5, 3.6).ellipse(9, 23, 4, 2.4),
                   {0x7a, 0xb8, 0xd8, 200});
             px(r, 12, 19, WHITE), px(r, 13, 19, WHITE);
             solid(r, P({{16, 4}, {19, 10}, {16, 12}, {13, 10}}), H("#7ab8d8"));
         }},
        {"trash_task",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 11, 2);
             solid(r, Mask().ellipse(13, 21, 7, 6).ellipse(21, 22, 6, 5), H("#2e3036"));
             solid(r, P({{11, 15}, {14, 11}, {16, 15}}), H("#2e3036"));
             px(r, 10, 18, H("#5a5e68")), px(r, 20, 20, H("#5a5e68"));
             solid(r, R(24, 24, 28, 27), H("#d8c48a"));
         }},
        {"sink_task",
         [](Raster& r) {
             solid(r, R(4, 14, 28, 26), WHITE);
             tint_in(r, E(16, 19, 9, 4), H("#b8c4cc"));
             solid(r, R(15, 6, 17, 14), STEEL);
             solid(r, R(15, 6, 21, 8), STEEL);
             solid(r, P({{19, 10}, {21, 13}, {19, 14}, {17, 13}}), H("#6ab0e0"));
         }},
        {"mirror_task",
         [](Raster& r) {
             solid(r, R(7, 3, 25, 29), H("#8a7a5a"));
             solid(r, R(9, 5, 23, 27), H("#a8c8d8"));
             solid(r, P({{10, 6}, {16, 6}, {10, 14}}), H("#d8eef6"));
             // The four cracks share the impact point at 17, 12 and go over both the glass and its
             // glare.
             r.line(17, 12, 11, 22, H("#2e3a44")), r.line(17, 12, 22, 18, H("#2e3a44"));
             r.line(17, 12, 19, 6, H("#2e3a44")), r.line(17, 12, 21, 25, H("#2e3a44"));
         }},
        {"toilet_task",
         [](Raster& r) {
             ground_shadow(r, 16, 28, 10, 2);
             solid(r, R(9, 3, 23, 11), WHITE);
             solid(r, R(13, 11, 19, 16), H("#dfe4e8"));
             solid(r, E(16, 19, 9, 6), WHITE);
             tint_in(r, E(16, 19, 6, 3.6), H("#6ab0e0"));
             solid(r, R(13, 24, 19, 28), H("#dfe4e8"));
             r.line(4, 4, 8, 8, H("#e0a030")), r.line(8, 4, 4, 8, H("#e0a030"));
         }},
        {"ecto_rift",
         [](Raster& r) {
             // Painted from the largest ellipse inward, since a larger one would cover those
             // before it. The radii shrink from 13 x 10 to 3.4 x 2.8, with light green on even
             // steps and dark on odd ones, leaving room for the bright core.
             for (int i = 0; i < 5; ++i)
                 r.ellipse(16, 16, 13 - i * 2.4, 10 - i * 1.8,
                           i % 2 ? Rgba{0x2a, 0x8a, 0x4a, 220} : Rgba{0x7a, 0xf0, 0x9a, 220});
             r.ellipse(16, 16, 2.4, 1.8, H("#e6ffe6"));
             // Eight sparks at 0.8 radian steps. The last is at 5.6, still short of a full turn of
             // about 6.28, so none repeats; the first is at 30, 16.
             for (int i = 0; i < 8; ++i)
                 px(r, int(16 + 14 * std::cos(i * 0.8)), int(16 + 11 * std::sin(i * 0.8)), H("#b6ffc8"));
         }},
        // ---- achievement icons ----
        {"achievement_first_day", icon(H("#e8e0c8"),
                                       [](Raster& r) {
                                           solid(r, R(11, 11, 21, 25), WHITE), r.rect(13, 10, 19, 12, DARK);
                                           for (int y = 14; y < 24; y += 3) r.rect(13, y, 19, y + 1, H("#7a7a80"));
                                       })},
        {"achievement_employed", icon(H("#6aa0d0"),
                                      [](Raster& r) {
                                          solid(r, R(10, 12, 22, 25), WHITE);
                                          solid(r, E(16, 16, 2.4, 2.4), H("#8a6a4a"), false);
                                          r.rect(12, 21, 20, 22, H("#2a4a8a")), r.rect(14, 23, 18, 24, H("#2a4a8a"));
                                      })},
        {"achievement_incident", icon(H("#e8a040"),
                                      [](Raster& r) {
                                          solid(r, P({{16, 10}, {24, 25}, {8, 25}}), H("#ffe060"));
                                          // Rows 14 to 20 form the bar and 22 to 23 the dot; the
                                          // empty row 21 keeps them apart.
                                          r.rect(15, 14, 17, 21, DARK), r.rect(15, 22, 17, 24, DARK);
                                      })},
        {"achievement_database", icon(H("#4a8a8a"),
                                      [](Raster& r) {
                                          for (int i = 0; i < 3; ++i)
                                              solid(r, E(16, 13 + i * 4.6, 6, 2.2), H("#bfe8e8"));
                                          // Fills the space between the three stacked ellipses,
                                          // leaving only the curved top and bottom, so that they
                                          // read as one cylinder. The dark bands must come after
                                          // it.
                                          r.rect(10, 13, 22, 23, H("#bfe8e8"));
                                          for (int i = 0; i < 3; ++i)
                                              r.rect(10, 15 + i * 4, 22, 16 + i * 4, H("#2a5a5a"));
                                      })},
        {"achievement_story", icon(H("#8a5ab0"),
                                   [](Raster& r) {
                                       solid(r, R(9, 12, 16, 25), H("#f0e6d0")),
                                           solid(r, R(16, 12, 23, 25), H("#e6dac0"));
                                       // The comma keeps both pages' lines in the one statement
                                       // the loop repeats. With a semicolon there, the second rect
                                       // would fall outside the loop.
                                       for (int y = 15; y < 24; y += 2)
                                           r.rect(10, y, 14, y + 1, H("#8a7a6a")),
                                               r.rect(18, y, 22, y + 1, H("#8a7a6a"));
                                   })},
        {"achievement_overtime", icon(H("#d0d8e0"),
                                      [](Raster& r) {
                                          solid(r, E(16, 18, 6.6, 6.6), WHITE);
                                          // Both hands start at the centre of the dial, which is
                                          // also the centre of the medal.
                                          r.line(16, 18, 16, 13, DARK), r.line(16, 18, 20, 20, DARK);
                                          px(r, 16, 12, H("#d03030"));
                                      })},
        {"achievement_career", icon(H("#a07a4a"),
                                    [](Raster& r) {
                                        solid(r, R(9, 14, 23, 25), H("#5a3a22"));
                                        // The handle is a block less an inner one, 1.4 thick at
                                        // the top and sides. The cut is open at y 14, where the
                                        // case begins.
                                        solid(r, R(13, 11, 19, 14).minus(R(14.4, 12.4, 17.6, 14)), H("#5a3a22"));
                                        r.rect(9, 18, 23, 19, H("#3a2414")), r.rect(15, 17, 17, 20, GOLD);
                                    })},
        {"achievement_backup", icon(H("#5a7ab0"),
                                    [](Raster& r) {
                                        // Draws the same figure twice, centred on x 12 and 20;
                                        // every x below carries ox, so a new detail needs it too.
                                        for (int ox : {-4, 4}) {
                                            solid(r, E(16 + ox, 13, 2.6, 2.6), H("#f0d6c2"));
                                            solid(r, R(13 + ox, 16, 19 + ox, 25), H("#2c3c5a"));
                                            r.rect(15 + ox, 11, 18 + ox, 12, H("#2c3c5a"));
                                        }
                                    })},
        {"achievement_credits", icon(H("#3a7a4a"),
                                     [](Raster& r) {
                                         // The pile grows from the bottom, at y 22, 19, 16 and 13.
                                         // Each coin is 4.4 tall but only 3 higher than the last,
                                         // so it overlaps the one beneath; the reverse order would
                                         // turn the overlap round.
                                         for (int i = 0; i < 4; ++i) solid(r, E(16, 22 - i * 3, 6, 2.2), GOLD);
                                         r.rect(15, 12, 17, 15, H("#8a6a20"));
                                     })},
        {"achievement_eap", icon(H("#d04a6a"),
                                 [](Raster& r) {
                                     std::vector<Point> star;
                                     // Ten corners, 36 degrees apart, alternate between radius 7.4
                                     // for the tips and 3.2 for the notches. The start angle of
                                     // -90 degrees points up, since y grows downward: corner 0 is
                                     // at 16, 11 and corner 5, a notch, at 16, 21.6.
                                     for (int i = 0; i < 10; ++i) {
                                         double a = -M_PI / 2 + i * M_PI / 5, rad = i % 2 ? 3.2 : 7.4;
                                         star.push_back({16 + rad * std::cos(a), 18.4 + rad * std::sin(a)});
                                     }
                                     solid(r, P(star), H("#fff0a0"));
                                 })},
        {"achievement_wrong_door", icon(H("#c8b040"),
                                        [](Raster& r) {
                                            solid(r, R(11, 10, 21, 26), H("#8a5a34"));
                                            tint_in(r, R(12.6, 11.6, 19.4, 17), shade(H("#8a5a34"), 1.2));
                                            tint_in(r, R(12.6, 18.6, 19.4, 24.4), shade(H("#8a5a34"), 1.2));
                                            // The knob sits on row 18, in the gap between the
                                            // upper and lower panels.
                                            px(r, 19, 18, GOLD);
                                            r.rect(22, 13, 24, 14, DARK),
                                                r.rect(23, 15, 24, 17, DARK);  // the question mark beside it
                                        })},
        {"achievement_backrooms10", icon(H("#d8cf7a"),
                                         [](Raster& r) {
                                             solid(r, R(9, 11, 23, 25), H("#e6dc8a"));
                                             for (int x = 11; x < 23; x += 4) r.rect(x, 11, x + 1, 25, H("#c0b464"));
                                             r.rect(11, 14, 13, 22, DARK);
                                             // The digit 0: a 6 x 8 block less its 2 x 4 middle
                                             // leaves strokes two pixels wide, matching the bar of
                                             // the 1 beside it.
                                             solid(r, R(15, 14, 21, 22).minus(R(17, 16, 19, 20)), DARK, false);
                                         })},
        {"achievement_corruption", icon(H("#3a2a4a"),
                                        [](Raster& r) {
                                            for (int y = 10; y < 26; ++y)
                                                for (int x = 9; x < 23; ++x)
                                                    if (hash3(x / 2, y, 5) % 3 == 0)
                                                        px(r, x, y, (hash3(x, y, 9) & 1) ? H("#ff3ad0") : H("#3affd8"));
                                            r.rect(9, 17, 23, 18, WHITE);
                                        })},
        {"achievement_unsecured", icon(H("#20283a"),
                                       [](Raster& r) {
                                           // The disc cut out is shifted 3 right and 2.4 up, which
                                           // leaves a crescent that is thickest at the lower left.
                                           solid(r, E(16, 18, 6.4, 6.4).minus(E(19, 15.6, 5, 5)), H("#f0e6a0"));
                                           px(r, 21, 22, WHITE), px(r, 11, 12, WHITE), px(r, 22, 12, WHITE);
                                       })},
    };
    return m;
}

}  // namespace

// Lists the ids in three runs: the table in sorted order, the dogs, then the content threats.
// Nothing removes duplicates, so an id present in two sources would appear twice.
std::vector<std::string> special_sprite_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, p] : painters()) ids.push_back(id);
    // Dogs have no entry in painters(), since paint_special_sprite builds them from the breed
    // name. A new breed needs its plain and zombie ids here and a branch there.
    for (const char* d :
         {"dog_bulldog", "dog_shepherd", "dog_hound", "zombie_dog_bulldog", "zombie_dog_shepherd", "zombie_dog_hound"})
        ids.push_back(d);
    for (const std::string& id : content_threat_sprite_ids()) ids.push_back(id);
    return ids;
}

// Returns true once a sprite has been painted and false for an id that no source knows. The order
// decides ties: dogs come first, then the content threats, then the table, so a threat id wins
// over a table entry of the same name.
bool paint_special_sprite(const std::string& id, Raster& out) {
    std::string breed =
        id.rfind("zombie_dog_", 0) == 0 ? id.substr(11) : (id.rfind("dog_", 0) == 0 ? id.substr(4) : "");
    bool zombie = id.rfind("zombie_", 0) == 0;
    // The values are coat, patch, ear, length, height, leg, floppy and zombie, in the order of
    // DogLook. dog returns nothing, so the comma lets the branch paint and return true in one
    // statement. An unlisted breed falls through to the lookups below.
    if (breed == "bulldog") return dog(out, {H("#d8b888"), H("#f4ece0"), H("#a07a52"), 15, 7, 3.4, true, zombie}), true;
    if (breed == "shepherd") return dog(out, {H("#a8763e"), H("#2e2a28"), H("#2e2a28"), 17, 6, 5, false, zombie}), true;
    if (breed == "hound") return dog(out, {H("#f0e6d6"), H("#a0683a"), H("#8a5a30"), 17, 5.6, 5, true, zombie}), true;
    if (paint_content_threat_sprite(id, out)) return true;
    // find is used so that an unknown id ends in a plain false, leaving out untouched by the
    // table, where at would throw.
    auto it = painters().find(id);
    if (it == painters().end()) return false;
    it->second(out);
    return true;
}

}  // namespace forge
