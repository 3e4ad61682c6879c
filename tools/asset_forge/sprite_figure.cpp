// Humanoid parts. Each part is painted in place on the figure's 32 x 32 grid (anchor (16, 14)), on
// one rig shared by every stem, so any torso fits any legs and any head any hair. Facing left is the
// mirror of facing right with the sides swapped. Far limbs in a side view are cut where the torso
// or the near limb covers them: the compositor draws every facing in one fixed order.
#include <cmath>
#include <map>

#include "sprites.hpp"

namespace forge {
namespace {

// Paints one part of a humanoid figure, such as a torso, an arm or a held item, onto a raster for
// a chosen facing. paint_humanoid_part looks the id up in the catalogue, paint_part picks the
// painter by kind, and the painter builds masks, fills them and adds details chosen by the stem.
// The rig masks are shared ground: painters use them both to shape a limb and to cut away what the
// torso or a nearer limb hides. The catalogue, built on first use, is the one thing kept between
// calls.
enum class Facing { Front, Back, Right };
// paint_part has one case per kind and no default, so a new kind draws nothing until it gets a
// case there.
enum class Kind { Torso, Arm, Hand, Leg, Foot, Head, Face, Hair, Overlay, Item };

// Light neutral tones for the parts that looks recolour.
const Rgba GREY{0xcc, 0xcc, 0xcc, 255};
const Rgba GREY_DARK{0x94, 0x94, 0x98, 255};
const Rgba GREY_LIGHT{0xe8, 0xe8, 0xe8, 255};
// Shared by hands, heads, bare necklines and the sleeves of the torn style, so changing it shifts
// them together.
const Rgba SKIN{0xf0, 0xd6, 0xc2, 255};
const Rgba SKIN_SHADE{0xcf, 0xae, 0x98, 255};
// Also the base colour of the beanie, bucket hat, visor, brimmed hat and the plain and backward
// caps. Headgear with its own fixed colours, such as cap_company, chef_hat and hood_vell, does not
// use it.
const Rgba HAIR{0xc6, 0xb2, 0x9c, 255};
const Rgba GOLD{0xe2, 0xc2, 0x58, 255};
const Rgba WHITE{0xf2, 0xf0, 0xea, 255};
const Rgba BLACK{0x2a, 0x2b, 0x31, 255};
const Rgba RED{0xb8, 0x2e, 0x34, 255};

Rgba H(const char* s) { return hex(s); }

// One catalogue entry: which painter to run and the string that painter looks its details up by.
// Stems are matched by plain string comparison, so a misspelt one raises no error: the cloth and
// trouser tables fall back to a default row, while the face, hair, overlay and item painters draw
// nothing.
struct Part {
    Kind kind;
    std::string stem;
    // Keeps its default for kinds without a side. paint_humanoid_part flips it for the left facing
    // whatever the kind, which does no harm because those painters are not passed it.
    bool right = true;  // the figure's right side (for limbs and held items)
};

// ---------------------------------------------------------------- the rig

bool is_child(const std::string& stem) { return stem == "child" || stem == "child_zombie"; }

// The torso silhouette does two jobs: paint_torso fills it, and the arm, hand and item code
// subtracts it to hide far limbs. Changing it therefore also changes how much of a far arm shows
// in the side view.
Mask torso_mask(Facing f, const std::string& stem) {
    double inset = is_child(stem) ? 0.8 : 0.0;
    // Two stems wear a longer garment, ending two units lower. The coat and chef branches of
    // paint_torso draw down to 24.6 and depend on this hem.
    double bottom = (stem == "vell" || stem == "cook") ? 24.6 : 22.6;
    if (f == Facing::Right)
        return Mask().poly({{12.8 + inset, 12}, {19.4 - inset, 12}, {19.8 - inset, bottom}, {12.4 + inset, bottom}});
    // Front and back share this shape, symmetric about x = 16. The child inset narrows both sides:
    // the top edge runs from 11.6 to 20.4 instead of 10.8 to 21.2.
    return Mask().poly({{10.8 + inset, 12}, {21.2 - inset, 12}, {20.8 - inset, bottom}, {11.2 + inset, bottom}});
}

// Screen-left in the front view is the figure's right.
bool on_screen_left(Facing f, bool right) { return f == Facing::Front ? right : !right; }

// In the side view the right arm is the near one and lies whole across the torso, while the left
// arm is the far one and keeps just the sliver behind the back. Front and back draw one arm and
// mirror it for the other.
Mask arm_mask(Facing f, bool right, const std::string& stem) {
    double in = is_child(stem) ? 0.7 : 0.0;
    if (f == Facing::Right) {
        if (right) return Mask().poly({{14.6, 12.4}, {17.6, 12.4}, {17.8, 21.0 - in}, {14.8, 21.0 - in}});
        // The stem must be the wearer's own here, because the cut follows that stem's torso: a
        // child's narrower body leaves a different strip of arm showing.
        return Mask()
            .poly({{11.6, 12.8}, {14.6, 12.6}, {14.6, 20.6 - in}, {11.8, 20.6 - in}})
            .minus(torso_mask(f, stem));
    }
    // For a child the arm moves 0.7 towards the body and ends 0.7 higher, so it still meets the
    // inset torso. The adult arm reaches x = 11.2, slightly past the torso edge at 10.8, which
    // leaves no gap between them.
    Mask m = Mask().poly({{8.6 + in, 12.4}, {11.2 + in, 12.2}, {11.2 + in, 21.2 - in}, {8.6 + in, 21.2 - in}});
    // The shape above is for screen-left. From the front the figure's right arm takes it as it is;
    // from the back on_screen_left(Back, true) is false, so the right arm is mirrored to the other
    // side.
    return on_screen_left(f, right) ? m : m.mirrored();
}

// Follows arm_mask's layout and uses the same child shift of 0.7, so the hand stays at the end of
// the sleeve. Change one of the two and the other needs the same change.
Mask hand_mask(Facing f, bool right, const std::string& stem) {
    double in = is_child(stem) ? 0.7 : 0.0;
    if (f == Facing::Right) {
        if (right) return Mask().ellipse(16.4, 22.0 - in, 1.8, 1.6);
        // The far hand is hidden by two things, the torso and the near arm that hangs across it,
        // so both are cut away.
        return Mask().ellipse(12.6, 21.6 - in, 1.6, 1.5).minus(torso_mask(f, stem)).minus(arm_mask(f, true, stem));
    }
    Mask m = Mask().ellipse(9.9 + in, 22.2 - in, 1.8, 1.6);
    return on_screen_left(f, right) ? m : m.mirrored();
}

// The legs start at y = 22, a little above the usual torso hem at 22.6, so trousers and torso
// overlap at the waist.
Mask leg_mask(Facing f, bool right, const std::string& stem) {
    double in = is_child(stem) ? 0.5 : 0.0;
    if (f == Facing::Right) {
        Mask near = Mask().rect(15.0, 22.0, 18.6 - in, 27.6);
        if (right) return near;
        // The far leg keeps what sticks out behind the near one: for an adult the strip from x =
        // 13.0 to 15.0. A child's strip starts at 13.5.
        return Mask().rect(13.0 + in, 22.0, 16.4, 27.2).minus(near);
    }
    // A child's leg is slimmer on the outside alone. The inner edge stays at 15.6, so the gap
    // between the legs is the same for both sizes.
    Mask m = Mask().rect(11.6 + in, 22.0, 15.6, 27.6);
    return on_screen_left(f, right) ? m : m.mirrored();
}

// Feet have one size for adults and children. The stem matters just for the far foot in the side
// view, where the near leg that covers it depends on the wearer.
Mask foot_mask(Facing f, bool right, const std::string& stem) {
    if (f == Facing::Right) {
        // The ellipse gives the toe, reaching forward to x = 21.0. The box fills the heel and
        // starts at y = 27.0, above the leg's end at 27.6, so shoe and trouser join.
        Mask near = Mask().ellipse(17.9, 28.1, 3.1, 1.5).rect(15.0, 27.0, 18.6, 28.6);
        if (right) return near;
        return Mask().ellipse(15.4, 27.7, 2.9, 1.4).minus(near).minus(leg_mask(f, true, stem));
    }
    Mask m = Mask().ellipse(13.4, 28.1, 2.7, 1.5);
    return on_screen_left(f, right) ? m : m.mirrored();
}

Mask head_mask(Facing f, const std::string& stem) {
    // A child's head is wider than an adult's, 5.4 against 5.0, and equally tall, which makes it
    // look large on the narrower body.
    double r = is_child(stem) ? 5.4 : 5.0;
    if (f == Facing::Right)
        return Mask().ellipse(16.4, 6.5, r - 0.4, 5.2).ellipse(20.9, 7.4, 0.9, 0.9).rect(14.6, 10.5, 17.6, 12.6);
    // The neck box is part of the head, not of the torso. It runs to y = 12.6, past the torso's
    // top edge at 12, so head and body overlap.
    return Mask().ellipse(16, 6.5, r, 5.2).rect(14.6, 10.5, 17.4, 12.6);
}

// ---------------------------------------------------------------- clothing

struct Cloth {
    // The body colour is the garment's base and sleeve colours the arm, so a waistcoat or hi-vis
    // vest can show differently coloured sleeves. What accent and trim colour depends on the
    // style: accent is a collar for a uniform but the shirt for a suit.
    Rgba body, sleeve, accent, trim;
    // Selects the branch in paint_torso and the band in paint_arm. Several stems may share one:
    // guard is the sole uniform, while black and manager both use suit with different colours.
    std::string style;
};

// Torso and arms both read this table, so a stem's sleeves match its body. Rows built from the
// greys are the ones meant for recolouring; the others carry fixed colours.
Cloth body_cloth(const std::string& s) {
    if (s == "guard") return {H("#a9bccd"), H("#a9bccd"), H("#2c3c58"), GOLD, "uniform"};
    if (s == "mall") return {H("#d2c08e"), H("#d2c08e"), H("#6b4a2e"), H("#8b2f2f"), "tie"};
    if (s == "retro") return {H("#8b7447"), H("#8b7447"), H("#4d3d22"), H("#d0a84c"), "lapels"};
    if (s == "black") return {H("#54585f"), H("#4d5158"), WHITE, BLACK, "suit"};
    if (s == "hivis") return {H("#d8ea3c"), H("#3f4752"), H("#c9cfd4"), H("#f08a2a"), "hivis"};
    if (s == "vell") return {H("#3e3c44"), H("#3a3840"), H("#6b6670"), H("#b7ab8e"), "coat"};
    if (s == "hotel_staff") return {H("#83293a"), WHITE, WHITE, GOLD, "waistcoat"};
    if (s == "brisa") return {H("#2f6470"), H("#2f6470"), H("#efe6cf"), GOLD, "blazer"};
    if (s == "cook") return {WHITE, WHITE, H("#c9c6bd"), H("#b0aca2"), "chef"};
    if (s == "civilian_a") return {GREY, GREY, GREY_DARK, GREY_LIGHT, "tee"};
    if (s == "civilian_b") return {GREY, GREY, GREY_DARK, GREY_LIGHT, "polo"};
    if (s == "civilian_c") return {GREY, GREY, GREY_DARK, GREY_LIGHT, "jacket"};
    if (s == "scruffy") return {GREY, GREY, GREY_DARK, GREY_LIGHT, "worn"};
    if (s == "hoodie") return {GREY, GREY, GREY_DARK, GREY_LIGHT, "hoodie"};
    if (s == "zombie") return {GREY, SKIN, GREY_DARK, H("#7a2a2a"), "torn"};
    if (s == "property_q") return {H("#5f5648"), H("#5f5648"), H("#d9d2c0"), H("#9a2b2b"), "threepiece"};
    if (s == "qs_assistant") return {H("#b68d40"), H("#b68d40"), H("#f0ead8"), H("#5c4a2c"), "cardigan"};
    if (s == "manager") return {H("#70757e"), H("#6a6f78"), WHITE, H("#3a5a9a"), "suit"};
    if (s == "supervisor") return {H("#2f3b55"), H("#2f3b55"), GOLD, H("#c9a640"), "boss"};
    if (s == "child") return {GREY, GREY, GREY_DARK, GREY_LIGHT, "kidtee"};
    if (s == "child_zombie") return {GREY, SKIN, GREY_DARK, H("#7a2a2a"), "torn"};
    // An unknown stem gets the civilian_a look instead of an error. A new body stem needs its own
    // row above, or it comes out as a grey tee.
    return {GREY, GREY, GREY_DARK, GREY_LIGHT, "tee"};
}

// Fills the whole silhouette in the body colour, then lays the clothing over it. Order matters
// inside a branch, because later shapes cover earlier ones. A style without a branch here would
// leave the body plain.
void paint_torso(Raster& r, Facing f, const std::string& stem) {
    Cloth c = body_cloth(stem);
    Mask t = torso_mask(f, stem);
    solid(r, t, c.body);
    // Clips each box to the torso, which is why the code below can use x from 0 to 32 for a
    // full-width band. The same numbers then fit the front, the side and the narrower child.
    auto in = [&](double x0, double y0, double x1, double y1, Rgba col) {
        tint_in(r, Mask().rect(x0, y0, x1, y1).clip(t), col);
    };
    bool side = f == Facing::Right, back = f == Facing::Back;
    double cx = side ? 17.2 : 16.0;  // chest centre (side: towards the front)
    // The side view moves the opening to 18.6, close to the chest edge at about 19.4, so a tie or
    // a row of buttons is seen in profile. Shapes hung on cx, such as collars, stay further back
    // at 17.2.
    double fx = side ? 18.6 : 16.0;  // where the front opening shows
    const std::string& s = c.style;
    // belts and hems sit on the bottom rows
    auto belt = [&](Rgba col, bool buckle) {
        in(0, 21.2, 32, 22.6, col);
        // The buckle is painted over the belt and left out from behind. It spans x = 15 to 17 from
        // the front and 17.6 to 19.2 from the side.
        if (buckle && !back) in(fx - 1, 21.2, fx + (side ? 0.6 : 1), 22.4, GOLD);
    };
    if (s == "uniform") {
        if (!back) {
            in(cx - 2, 12, cx + 2, 13.2, c.accent);                 // collar
            in(fx - 0.5, 13.2, fx + 0.5, 21, shade(c.body, 0.78));  // placket
            // Chest pockets and epaulettes use fixed front-view columns on both halves of the
            // chest, so they are left out of the side view instead of being moved.
            if (!side) {
                in(12.2, 14.2, 14.8, 16.2, shade(c.body, 0.86));
                in(17.2, 14.2, 19.8, 16.2, shade(c.body, 0.86));
                in(11, 12, 13, 13, c.accent), in(19, 12, 21, 13, c.accent);  // epaulettes
            }
        } else {
            in(13.5, 12, 18.5, 13, c.accent);
            in(12, 15, 20, 16.2, shade(c.body, 0.9));
        }
        belt(BLACK, true);
    } else if (s == "tie" || s == "suit" || s == "threepiece" || s == "boss") {
        if (!back) {
            if (s == "suit" || s == "threepiece") {
                // The shirt showing in the open jacket, as a triangle. From the front it spans
                // 13.4 to 18.6 at the neck with its tip at x = 16; from the side the tip moves to
                // 17.8, nearer the chest edge.
                Mask v = Mask().poly({{cx - 2.6, 12}, {cx + 2.6, 12}, {cx + (side ? 0.6 : 0), 17.6}}).clip(t);
                tint_in(r, v, c.accent);
                in(fx - 0.5, 12.6, fx + 0.5, 17.2, c.trim);  // tie
                // The waistcoat starts at y = 17 and so covers the tip of the shirt triangle at
                // 17.6. It has to be drawn before the buttons, which would vanish under it.
                if (s == "threepiece") in(cx - 3, 17, cx + 3, 21.4, shade(c.body, 0.8));
                in(fx - 0.5, 18, fx + 0.5, 19, shade(c.body, 0.6)), in(fx - 0.5, 20, fx + 0.5, 21, shade(c.body, 0.6));
            } else if (s == "tie") {
                in(cx - 2, 12, cx + 2, 13, shade(c.body, 1.12));
                in(fx - 0.5, 12.6, fx + 0.5, 19, c.trim);
                if (!side) in(12.2, 14, 14.6, 15.8, shade(c.body, 0.86)), in(17.4, 14, 19.8, 15.8, shade(c.body, 0.86));
                belt(c.accent, true);
            } else {  // boss: dark uniform with a gold badge and cuffs of rank
                in(cx - 2, 12, cx + 2, 13, shade(c.body, 0.7));
                in(fx - 0.5, 13, fx + 0.5, 21, shade(c.body, 0.7));
                if (!side) in(17.4, 14, 19.4, 16, c.accent), in(11, 12, 13.4, 13, c.trim), in(18.6, 12, 21, 13, c.trim);
                belt(BLACK, true);
            }
        } else {
            in(14, 12, 18, 13, shade(c.body, 0.8));
            // Of the four styles handled here, this is the one whose belt is drawn from behind,
            // and without a buckle.
            if (s == "boss") belt(BLACK, false);
        }
    } else if (s == "lapels") {
        if (!back) {
            // The two lapels mirror each other about cx: outer corners 3.4 away, tips 0.2 away at
            // y = 16.4.
            tint_in(r, Mask().poly({{cx - 3.4, 12}, {cx - 0.4, 12}, {cx - 0.2, 16.4}}).clip(t), c.accent);
            tint_in(r, Mask().poly({{cx + 0.4, 12}, {cx + 3.4, 12}, {cx + 0.2, 16.4}}).clip(t), c.accent);
            in(fx - 0.5, 16, fx + 0.5, 21, shade(c.body, 0.7));
        }
        belt(c.accent, true);
    } else if (s == "hivis") {
        // The bands go round the body, so they are drawn for every facing and before the zip,
        // which then crosses them.
        in(0, 16.6, 32, 17.8, c.accent);  // reflective bands
        in(0, 19.6, 32, 20.6, c.accent);
        if (!back) {
            in(fx - 0.5, 12, fx + 0.5, 22.6, shade(c.body, 0.72));
            in(cx - 1.6, 12, cx + 1.6, 13.6, H("#3f4752"));
        } else {
            // Two slanted strips, one from upper left to lower right and one the other way, cross
            // between the shoulders and end at y = 16.6, where the upper band begins.
            tint_in(r, Mask().poly({{12, 12}, {14, 12}, {20, 16.6}, {18, 16.6}}).clip(t), c.accent);
            tint_in(r, Mask().poly({{18, 12}, {20, 12}, {14, 16.6}, {12, 16.6}}).clip(t), c.accent);
        }
    } else if (s == "coat") {
        if (!back) {
            // Runs down to 24.6 to match the longer hem torso_mask gives this stem. The belt comes
            // after the branch, so it covers the opening at the waist.
            in(fx - 0.5, 13, fx + 0.5, 24.6, shade(c.body, 0.6));
            for (double y : {14.5, 17.0, 19.5}) in(fx + 0.6, y, fx + 1.6, y + 1, c.trim);
            in(cx - 2.4, 12, cx + 2.4, 13.2, c.accent);
        }
        belt(H("#5a4a36"), !back);
    } else if (s == "waistcoat") {
        if (!back) {
            tint_in(r, Mask().poly({{cx - 2.4, 12}, {cx + 2.4, 12}, {cx, 17}}).clip(t), c.accent);
            in(fx - 0.4, 12.8, fx + 0.6, 15.6, BLACK);  // bow tie knot
            for (double y : {17.4, 19.4}) in(fx - 0.5, y, fx + 0.5, y + 1, c.trim);
        }
        in(0, 21.6, 32, 22.6, shade(c.body, 0.66));
    } else if (s == "blazer") {
        if (!back) {
            tint_in(r, Mask().poly({{cx - 2.6, 12}, {cx + 2.6, 12}, {cx, 18.4}}).clip(t), c.accent);
            in(fx - 0.5, 19, fx + 0.5, 20, c.trim);
        }
    } else if (s == "chef") {
        if (!back) {
            in(cx - 2.2, 12, cx + 2.2, 13.4, c.accent);
            // Two columns of buttons for a double-breasted jacket. From the side the front column
            // is dropped and the one behind it stays.
            for (double y : {14.6, 17.2, 19.8}) {
                in(cx - 2.6, y, cx - 1.6, y + 1, c.trim);
                if (!side) in(cx + 1.6, y, cx + 2.6, y + 1, c.trim);
            }
        }
        // Lies below the normal hem of 22.6, so it shows because the cook's torso reaches 24.6. On
        // a stem with the short torso the clip would remove it.
        in(0, 23.4, 32, 24.6, c.accent);
    } else if (s == "tee" || s == "kidtee") {
        if (!back) in(cx - 1.8, 12, cx + 1.8, 13, SKIN);
        if (s == "kidtee") in(0, 16.4, 32, 17.6, GREY_LIGHT), in(0, 19.2, 32, 20.2, GREY_LIGHT);
        in(0, 21.8, 32, 22.6, shade(c.body, 0.8));
    } else if (s == "polo") {
        if (!back) {
            in(cx - 2.6, 12, cx + 2.6, 13.2, GREY_LIGHT);
            in(fx - 0.5, 13.2, fx + 0.5, 15.6, GREY_DARK);
        } else in(13, 12, 19, 13.2, GREY_LIGHT);
        in(0, 21.2, 32, 22.6, H("#4a4038"));
    } else if (s == "jacket") {
        if (!back) {
            // The tee is laid first and the two jacket edges after it. They start at 1.2 from the
            // opening, inside the tee's 1.4, so no body colour shows between them.
            in(fx - 1.4, 12, fx + 1.4, 22.6, H("#a4a4a8"));  // the tee under the open jacket
            in(fx - 1.8, 12, fx - 1.2, 22.6, GREY_DARK), in(fx + 1.2, 12, fx + 1.8, 22.6, GREY_DARK);
        }
        in(0, 21.6, 32, 22.6, GREY_DARK);
    } else if (s == "worn") {
        if (!back) in(cx - 1.8, 12, cx + 1.8, 13, SKIN);
        in(13, 15, 15, 17, GREY_DARK), in(18, 18, 20, 20, GREY_LIGHT);  // patches
        px(r, side ? 18 : 19, 14, GREY_DARK), px(r, 13, 20, GREY_DARK);
        in(0, 21.8, 32, 22.6, GREY_DARK);
    } else if (s == "hoodie") {
        if (!back) {
            in(cx - 2.6, 12, cx + 2.6, 13.4, GREY_DARK);  // hood folded at the neck
            if (!side) in(15, 13.4, 15.8, 16.4, GREY_LIGHT), in(16.2, 13.4, 17, 16.4, GREY_LIGHT);
            in(cx - 3, 18, cx + 3, 20.8, shade(c.body, 0.84));  // front pocket
        } else {
            tint_in(r, Mask().ellipse(16, 13.6, 4.2, 2.6).clip(t), GREY_DARK);
        }
        in(0, 21.8, 32, 22.6, GREY_DARK);
    } else if (s == "torn") {
        if (!back) in(cx - 1.8, 12, cx + 1.8, 13.4, SKIN);
        // ragged hem and holes showing skin
        for (int x = 10; x < 22; x += 2) px(r, x, 22, {0, 0, 0, 0}), px(r, x + 1, 21, shade(c.body, 0.7));
        in(13, 16, 15, 18, SKIN), in(18, 14, 19, 16, SKIN);
        tint_in(r, Mask().rect(17, 18, 20, 20).clip(t), with_alpha(c.trim, 200));
    } else if (s == "cardigan") {
        if (!back) {
            in(fx - 1.6, 12, fx + 1.6, 22.6, c.accent);
            for (double y : {14.4, 16.8, 19.2}) in(fx + 1.6, y, fx + 2.4, y + 0.8, c.trim);
        }
        in(0, 21.6, 32, 22.6, shade(c.body, 0.78));
    }
}

// Uses the same cloth row as paint_torso, so a sleeve detail has to be kept in step with the torso
// branch of that style.
void paint_arm(Raster& r, Facing f, bool right, const std::string& stem) {
    Cloth c = body_cloth(stem);
    Mask m = arm_mask(f, right, stem);
    solid(r, m, c.sleeve);
    // The mask already lacks the torso, so this clears what solid puts outside the mask, namely
    // the outline. Without it a far arm would leave a dark line across the body, since parts are
    // composited in one fixed order.
    if (f == Facing::Right && !right) erase(r, torso_mask(f, stem));
    // cuffs
    Mask cuff = Mask().rect(0, 19.6, 32, 21.4).clip(m);
    // An else chain, so a sleeve gets a single band. Hi-vis and torn sleeves have a band higher up
    // and no cuff. The hi-vis one starts at y = 16.6, level with the upper band on the torso.
    if (c.style == "hivis") tint_in(r, Mask().rect(0, 16.6, 32, 17.6).clip(m), H("#c9cfd4"));
    else if (c.style == "torn") tint_in(r, Mask().rect(0, 15, 32, 16).clip(m), with_alpha(c.trim, 190));
    else if (c.style == "boss") tint_in(r, cuff, GOLD);
    else if (c.style == "waistcoat" || c.style == "chef") tint_in(r, cuff, shade(c.sleeve, 0.84));
    else tint_in(r, cuff, shade(c.sleeve, 0.82));
}

Rgba hand_colour(const std::string& stem) {
    // The one stem with covered hands. Other hands, the zombie's included, are painted in the
    // common skin tone.
    if (stem == "vell") return H("#2e2b30");
    return SKIN;
}

void paint_hand(Raster& r, Facing f, bool right, const std::string& stem) {
    Mask m = hand_mask(f, right, stem);
    solid(r, m, hand_colour(stem));
    // As with the far arm, the outline has to be cleared where something nearer covers it. A hand
    // has two such covers, so both masks are erased.
    if (f == Facing::Right && !right) {
        erase(r, torso_mask(f, stem));
        erase(r, arm_mask(f, true, stem));
    }
}

// The leg and foot painters share this row, so a leg and a foot with the same stem belong
// together: paint_leg reads leg and style, paint_foot reads shoe and sole.
struct Trousers {
    Rgba leg, shoe, sole;
    std::string style;
};
Trousers trousers(const std::string& s) {
    if (s == "uniform") return {H("#4d5c76"), H("#24262c"), H("#14151a"), "stripe"};
    if (s == "mall") return {H("#5d4a35"), H("#3c2a1e"), H("#1e1712"), "plain"};
    if (s == "retro") return {H("#6d5734"), H("#4a3420"), H("#1f1710"), "flare"};
    if (s == "black") return {H("#34363d"), H("#1e1f24"), H("#111216"), "plain"};
    if (s == "hivis") return {H("#4a515b"), H("#7c5a31"), H("#3a2a18"), "band"};
    if (s == "vell") return {H("#2c2a30"), H("#1c1a1e"), H("#0f0e12"), "plain"};
    if (s == "jeans") return {GREY, GREY_LIGHT, H("#f4f4f4"), "jeans"};
    if (s == "dirty") return {GREY, GREY_DARK, H("#6c6c70"), "patched"};
    if (s == "zombie") return {GREY, GREY_DARK, H("#6c6c70"), "ragged"};
    if (s == "property_q") return {H("#514a40"), H("#1e1c1c"), H("#0f0e0e"), "plain"};
    if (s == "qs_assistant") return {H("#3f4350"), H("#6e2a30"), H("#2a1214"), "plain"};
    if (s == "suit") return {H("#5a5f68"), H("#1f1f23"), H("#111114"), "crease"};
    if (s == "child") return {GREY, GREY_LIGHT, H("#f4f4f4"), "jeans"};
    if (s == "child_zombie") return {GREY, GREY_DARK, H("#6c6c70"), "ragged"};
    // The fallback for an unknown stem is plain grey trousers. The plain style has no branch in
    // paint_leg, so nothing is drawn over the base colour.
    return {GREY, GREY_DARK, H("#555555"), "plain"};
}

void paint_leg(Raster& r, Facing f, bool right, const std::string& stem) {
    Trousers t = trousers(stem);
    Mask m = leg_mask(f, right, stem);
    solid(r, m, t.leg);
    // Clears the far leg's outline where the near leg stands in front, as paint_arm does for the
    // torso.
    if (f == Facing::Right && !right) erase(r, leg_mask(f, true, stem));
    if (t.style == "stripe")
        tint_in(r,
                Mask()
                    .rect(f == Facing::Right ? 16.6 : 0, 22, f == Facing::Right ? 17.4 : 32, 27)
                    .clip(m)
                    .clip(Mask()
                              .rect(11.9, 0, 12.7, 32)
                              .plus(Mask().rect(19.3, 0, 20.1, 32))
                              .plus(Mask().rect(16.4, 0, 17.4, 32))),
                H("#2c3c58"));
    if (t.style == "band") tint_in(r, Mask().rect(0, 25, 32, 26).clip(m), H("#c9cfd4"));
    if (t.style == "jeans") tint_in(r, Mask().rect(0, 22, 32, 23).clip(m), GREY_DARK);
    // The two column ranges mirror each other about x = 16, so whichever leg is painted in the
    // front view finds one patch inside its own mask: 12.6 to 14.4 on screen-left, 17.6 to 19.4 on
    // screen-right.
    if (t.style == "patched")
        tint_in(r,
                Mask()
                    .rect(0, 24, 32, 25.4)
                    .clip(m)
                    .clip(Mask().rect(12.6, 0, 14.4, 32).plus(Mask().rect(17.6, 0, 19.4, 32))),
                GREY_LIGHT);
    if (t.style == "ragged") {
        for (int x = 10; x < 22; x += 2) px(r, x, 27, SKIN);
    }
    // Both creases are built at once and the clip keeps the one that falls on the leg being
    // painted, so the code need not ask which side this is.
    if (t.style == "crease")
        tint_in(r, Mask().rect(13.4, 23, 13.9, 27).plus(Mask().rect(18.1, 23, 18.6, 27)).clip(m), shade(t.leg, 0.8));
    // The flare is suggested by a darker hem alone. The outline comes from leg_mask, which does
    // not know the style.
    if (t.style == "flare") tint_in(r, Mask().rect(0, 26.4, 32, 27.6).clip(m), shade(t.leg, 0.82));
}

void paint_foot(Raster& r, Facing f, bool right, const std::string& stem) {
    Trousers t = trousers(stem);
    Mask m = foot_mask(f, right, stem);
    solid(r, m, t.shoe);
    // Everything in the shoe below y = 28.8 becomes sole. The front shoe ends at 28.1 + 1.5 =
    // 29.6, so the sole is a thin strip.
    tint_in(r, Mask().rect(0, 28.8, 32, 30).clip(m), t.sole);
    // The near shoe and the near leg both stand in front of the far shoe, so its outline is
    // cleared under both of them.
    if (f == Facing::Right && !right) {
        erase(r, foot_mask(f, true, stem));
        erase(r, leg_mask(f, true, stem));
    }
}

// ---------------------------------------------------------------- heads, faces, hair

Rgba head_skin(const std::string& s) {
    // Just these stems have their own complexion. The other heads, from guard to child, share the
    // common skin tone.
    if (s == "zombie" || s == "child_zombie") return H("#d6dccb");
    if (s == "vell") return H("#ebe6da");
    return SKIN;
}

// Layers go from the base shape to the ears, the neck shade and then the marks of single stems.
// Those marks must come last, or the plain skin would cover them.
void paint_head(Raster& r, Facing f, const std::string& stem) {
    Mask m = head_mask(f, stem);
    Rgba skin = head_skin(stem);
    solid(r, m, skin);
    bool side = f == Facing::Right;
    // ears
    if (!side) {
        // The ears are filled without an outline, so no dark ring separates them from the head.
        // They are drawn from behind as well, where they still show at the edge.
        solid(r, Mask().ellipse(10.8, 7.0, 0.9, 1.3), shade(skin, 0.92), false);
        solid(r, Mask().ellipse(21.2, 7.0, 0.9, 1.3), shade(skin, 0.92), false);
    } else {
        solid(r, Mask().ellipse(14.6, 7.0, 1.0, 1.3), shade(skin, 0.9), false);
    }
    // neck shade under the jaw
    tint_in(r, Mask().rect(14.6, 11.2, 17.6, 12.6).clip(m), shade(skin, 0.8));
    if (stem == "scruffy" && f != Facing::Back) {
        // Stubble as a checkerboard: an even column gets a dot in row 10 and the odd column after
        // it one in row 9. From the front that gives (12, 10), (13, 9), (14, 10), (15, 9) and so
        // on.
        for (int x = side ? 17 : 12; x < (side ? 21 : 20); ++x)
            if ((x & 1) == 0) px(r, x, 10, SKIN_SHADE), px(r, x + 1, 9, SKIN_SHADE);
    }
    if (stem == "supervisor" && f != Facing::Back)
        tint_in(r, Mask().rect(side ? 16 : 12, 9.4, side ? 21 : 20, 10.6).clip(m), shade(skin, 0.86));
    if (stem == "zombie" || stem == "child_zombie") {
        px(r, side ? 15 : 13, 3, INK), px(r, side ? 16 : 14, 4, INK), px(r, side ? 15 : 13, 5, INK);  // stitches
        tint_in(r, Mask().rect(side ? 17 : 17, 8, side ? 19 : 19, 9).clip(m), H("#8e6a6a"));
    }
    if (stem == "property_q" || stem == "supervisor") {
        // a broad jaw
        solid(r, Mask().rect(side ? 15 : 11.6, 7, side ? 20.6 : 20.4, 10.6).clip(Mask().rect(0, 0, 32, 11)), skin,
              false);
    }
    if (stem == "vell") tint_in(r, Mask().rect(0, 9.6, 32, 10.4).clip(m), H("#cfc7b6"));
}

// A readable name for one eye pixel. Most faces below build an eye from two of these side by side.
void eye(Raster& r, int x, int y, Rgba c) { px(r, x, y, c); }

void paint_face(Raster& r, Facing f, const std::string& kind) {
    // A face has nothing to show from behind, so the raster is left as it was. The caller still
    // gets success, and so a valid but blank part.
    if (f == Facing::Back) return;
    bool side = f == Facing::Right;
    const Rgba dark = INK;
    const Rgba white = WHITE;
    int lx = 13, rx = 18, ey = 7;  // screen-left and screen-right eye columns
    // Runs the eye painter twice from the front, at columns 13 and 18, and once from the side, at
    // 19. The painters take the left column of the eye and usually fill x and x + 1.
    auto both = [&](auto fn) {
        if (side) fn(19);
        else fn(lx), fn(rx);
    };
    // The front mouth is centred on x = 16: width 2 covers columns 15 and 16, width 4 covers 14 to
    // 17. In profile the width is ignored and the mouth takes two columns at the front of the
    // face.
    auto mouth = [&](int y, int w) {
        if (side) r.rect(19, y, 21, y + 1, dark);
        else r.rect(16 - w / 2, y, 16 - w / 2 + w, y + 1, dark);
    };
    if (kind == "tired") {
        both([&](int x) {
            r.rect(x, ey, x + 2, ey + 1, dark);
            px(r, x, ey + 1, SKIN_SHADE);
            px(r, x + 1, ey + 1, SKIN_SHADE);
        });
        mouth(10, 2);
    } else if (kind == "angry") {
        both([&](int x) {
            eye(r, x, ey, white), eye(r, x + 1, ey, dark);
            // Makes the brows slope down towards the nose. The screen-left one has its outer pixel
            // in row 5 and its inner one in row 6, and the other is reversed. The profile uses the
            // screen-left form, so its brow drops towards the front.
            bool left_brow = side || x == lx;
            px(r, x, ey - 1 - (left_brow ? 1 : 0), dark), px(r, x + 1, ey - 1 - (left_brow ? 0 : 1), dark);
        });
        // The corners sit one row below the mouth line, which turns it into a scowl. The smile of
        // qs_assistant uses the same line with corners one row above.
        if (side) r.rect(19, 10, 21, 11, dark);
        else r.rect(15, 10, 18, 11, dark), px(r, 14, 11, dark), px(r, 18, 11, dark);
    } else if (kind == "zombie" || kind == "child_zombie") {
        both([&](int x) {
            eye(r, x, ey, H("#f2f7c8")), eye(r, x + 1, ey, H("#f2f7c8"));
            px(r, x, ey + 1, H("#5e6a4e"));
        });
        if (side) r.rect(18, 9, 21, 11, H("#3a1414"));
        else r.rect(14, 9, 18, 11, H("#3a1414")), px(r, 15, 9, white), px(r, 17, 10, white);
    } else if (kind == "child") {
        // Big eyes: two dark pixels, with a white one in the row above the first.
        both([&](int x) { eye(r, x, ey, dark), eye(r, x + 1, ey, dark), eye(r, x, ey - 1, white); });
        if (side) r.rect(19, 10, 21, 11, H("#9a4a4a"));
        else r.rect(15, 10, 17, 11, H("#9a4a4a")), px(r, 14, 9, H("#9a4a4a")), px(r, 17, 9, H("#9a4a4a"));
        px(r, side ? 18 : 12, 9, H("#e8a0a0"));
        if (!side) px(r, 19, 9, H("#e8a0a0"));
    } else if (kind == "vell_rebuilt") {
        // a white beaked mask: eye holes low, the beak pointing down the chest
        both([&](int x) { r.rect(x, 8, x + 2, 10, dark); });
        // In profile the beak reaches x = 24, beyond the nose at about 21.8, so it sticks out of
        // the head. From the front it narrows downwards to y = 13.2, over the top of the torso.
        if (side) r.polygon({{18, 9}, {21.8, 9}, {24, 12.5}, {19, 11}}, H("#ded6c4"));
        else r.polygon({{14.6, 9.6}, {17.4, 9.6}, {16.6, 13.2}, {15.4, 13.2}}, H("#ded6c4"));
        if (side) px(r, 22, 11, INK);
        else px(r, 16, 12, INK);
    } else if (kind == "property_q") {
        both([&](int x) {
            eye(r, x, ey, dark), eye(r, x + 1, ey, dark);
            r.rect(x - (side ? 0 : 0), ey - 2, x + 2, ey - 1, dark);
        });
        mouth(10, 4);
    } else if (kind == "qs_assistant") {
        both([&](int x) { eye(r, x, ey, dark), eye(r, x + 1, ey, white); });
        if (side) r.rect(19, 10, 21, 11, dark);
        else r.rect(15, 10, 18, 11, dark), px(r, 14, 9, dark), px(r, 18, 9, dark);
    }
}

// Hair and headgear share this painter because both fill the same slot on the head. An id without
// a branch draws nothing.
void paint_hair(Raster& r, Facing f, const std::string& id) {
    bool side = f == Facing::Right, back = f == Facing::Back;
    double hx = side ? 16.2 : 16.0;
    // The dome of the skull cut off at y1, which sets how far the hair comes down. A low cut such
    // as 4.6 keeps the face free; from behind a cut around 10 covers the back of the head.
    auto top_cap = [&](double y1) { return Mask().ellipse(hx, 5.2, 5.4, 4.6).clip(Mask().rect(0, 0, 32, y1)); };
    if (id == "messy_hair") {
        Mask m = top_cap(back ? 10 : 4.6);
        // Five tufts two units apart, with every second one a unit shorter. For i = 1 the tuft
        // spans x = 13.4 to 14.6 and starts at y = 1.4 instead of 0.4.
        for (int i = 0; i < 5; ++i) m.rect(11.4 + i * 2.0, 0.4 + (i % 2), 12.6 + i * 2.0, 2.0);
        // The figure looks right, so this box fills the back of the head, which the shallow dome
        // leaves bare.
        if (side) m.rect(11.4, 3, 14, 9);
        solid(r, m, HAIR);
        px(r, side ? 17 : 15, 2, shade(HAIR, 0.8)), px(r, 19, 3, shade(HAIR, 0.8));
    } else if (id == "manager_hair") {
        Mask m = top_cap(back ? 10 : 4.2);
        if (!back && !side) m.rect(10.8, 3, 12.2, 7);
        if (side) m.rect(11.4, 3, 14.2, 9);
        solid(r, m, HAIR);
        if (!back) r.rect(side ? 17 : 13, 2, side ? 21 : 14, 3, shade(HAIR, 1.2));  // parting
    } else if (id == "bald") {
        // a horseshoe of hair around a bare crown
        Mask m = Mask().rect(10.6, 5, 12, 8.4).rect(20, 5, 21.4, 8.4);
        // The default mask, two patches beside the face, holds for the front view. Behind it is
        // replaced by one continuous band, and in profile by a single patch at the back.
        if (back) m = Mask().ellipse(16, 6.4, 5.2, 5.2).clip(Mask().rect(0, 5.6, 32, 9.4));
        if (side) m = Mask().rect(11.4, 4.6, 15, 9);
        solid(r, m, HAIR);
        if (!back) px(r, side ? 17 : 15, 2, {255, 255, 255, 150});
    } else if (id == "beanie") {
        // The order of the chain matters: the clip cuts the dome at 5.4, and the turned-up rim is
        // added after it so that it can reach 5.8 uncut.
        Mask m = Mask().ellipse(hx, 4.4, 5.6, 4.6).clip(Mask().rect(0, 0, 32, 5.4)).rect(hx - 5.6, 3.6, hx + 5.6, 5.8);
        solid(r, m, HAIR);
        // The casts drop the fraction, so the front centre of 16.0 and the side centre of 16.2
        // give the same columns, 11 to 21.
        r.rect(int(hx - 5), 4, int(hx + 6), 5, shade(HAIR, 0.78));  // the fold
        for (int x = int(hx - 4); x < hx + 4; x += 2) px(r, x, 2, shade(HAIR, 0.86));
        solid(r, Mask().ellipse(hx, 0.6, 1.2, 0.9), shade(HAIR, 1.1));
    } else if (id == "cap_company" || id == "cap_plain" || id == "cap_backward") {
        // The company cap has a fixed colour, while the other two start from the neutral hair
        // tone. The badge further down belongs to the company cap too.
        Rgba cap = id == "cap_company" ? H("#2c3c5a") : HAIR;
        Mask crown = Mask().ellipse(hx, 4.2, 5.4, 4.0).clip(Mask().rect(0, 0, 32, 4.8));
        bool bill_front = id != "cap_backward";
        Mask bill;
        // A bill shows in profile on whichever side it points. Otherwise it shows when the viewer
        // faces it: from the front for a normal cap, from behind for a backward one. In the two
        // remaining cases the mask stays empty.
        if (side) bill = bill_front ? Mask().rect(19.6, 3.4, 23.4, 5.0) : Mask().rect(9.4, 3.4, 12.6, 5.0);
        else if ((f == Facing::Front) == bill_front)
            bill = Mask().ellipse(16, 4.8, 5.8, 1.4).clip(Mask().rect(0, 4.2, 32, 7));
        solid(r, crown, cap);
        if (!bill.empty()) solid(r, bill, shade(cap, 0.8));
        if (id == "cap_company" && f == Facing::Front) r.rect(15, 1, 17, 3, GOLD);
        if (id == "cap_company" && side) r.rect(18, 1, 19, 3, GOLD);
        // The dark slot is the opening at the back of a cap, which ends up over the forehead when
        // it is worn backwards.
        if (!bill_front && f == Facing::Front) r.rect(15, 3, 17, 4, shade(cap, 0.6));
    } else if (id == "bucket_hat") {
        // The crown is clipped first and the brim added afterwards, so the brim keeps its full
        // ellipse down to y = 6.2.
        Mask m = Mask().ellipse(hx, 3.6, 4.6, 3.4).clip(Mask().rect(0, 0, 32, 4.4)).ellipse(hx, 4.6, 7.0, 1.6);
        solid(r, m, HAIR);
        r.rect(int(hx - 4), 3, int(hx + 5), 4, shade(HAIR, 0.74));
    } else if (id == "visor_hat") {
        Mask band = Mask().rect(hx - 5.2, 2.6, hx + 5.2, 4.0);
        solid(r, band, HAIR);
        if (side) solid(r, Mask().rect(20.4, 3.4, 23.8, 4.6), shade(HAIR, 0.8));
        else if (!back) solid(r, Mask().ellipse(16, 4.4, 5.6, 1.3).clip(Mask().rect(0, 4.0, 32, 7)), shade(HAIR, 0.8));
        // hair showing above the band
        tint_in(r, Mask().ellipse(hx, 2.6, 4.2, 1.8).clip(Mask().rect(0, 0, 32, 2.6)), shade(HAIR, 0.9));
    } else if (id == "brim_hat") {
        Mask crown = Mask().rect(hx - 3.8, 0.2, hx + 3.8, 3.8);
        Mask brim = Mask().ellipse(hx, 3.8, 8.4, 1.6);
        // The brim goes first so that the crown stands in front of it. The dark ribbon is laid on
        // the finished crown.
        solid(r, brim, shade(HAIR, 0.85));
        solid(r, crown, HAIR);
        r.rect(int(hx - 3), 3, int(hx + 4), 4, shade(HAIR, 0.6));
    } else if (id == "hair_brisa") {
        Mask m = top_cap(back ? 12 : 4.4);
        // Long hair: from the front two strands frame the face down to the shoulders, from the
        // side one mass hangs behind the head. The back view adds a further box that fills the
        // space between the strands.
        if (!side) m.rect(10.4, 3, 12.2, 12.6).rect(19.8, 3, 21.6, 12.6);
        else m.rect(11.2, 3, 14.8, 12.8);
        if (back) m.rect(11, 6, 21, 12.8);
        solid(r, m, HAIR);
        // The bun sits on top from the front, behind the head in profile and on the back of the
        // head from behind. It is drawn after the hair, in a darker tone, to stand out.
        solid(r, Mask().ellipse(back ? 16 : (side ? 12.4 : 16), back ? 3.4 : 0.8, 2.0, 1.6), shade(HAIR, 0.9));  // bun
    } else if (id == "chef_hat") {
        Mask m =
            Mask().rect(hx - 4.2, 0.0, hx + 4.2, 3.6).ellipse(hx - 2.6, 0.8, 2.6, 1.8).ellipse(hx + 2.6, 0.8, 2.6, 1.8);
        solid(r, m, WHITE);
        r.rect(int(hx - 4), 3, int(hx + 5), 4, H("#d8d4ca"));
    } else if (id == "hair_qs_assistant") {
        Mask m = top_cap(back ? 9 : 4.0);
        // The ponytail hangs behind the head in profile and down the middle from behind. From the
        // front two short side locks are drawn instead.
        if (side) m.rect(11.4, 3, 14, 8).ellipse(10.6, 8.6, 1.6, 3.2);
        if (back) m.ellipse(16, 10.4, 1.8, 3.4);
        if (!side && !back) m.rect(10.8, 3, 12, 6).rect(20, 3, 21.2, 6);
        solid(r, m, H("#6b4a30"));
    } else if (id == "hood_vell") {
        // wide-brimmed hat over a dark hood
        Mask hood = Mask()
                        .ellipse(hx, 6.8, 6.0, 6.0)
                        .minus(back ? Mask()
                                    : (side ? Mask().ellipse(19.4, 8.6, 3.6, 3.6) : Mask().ellipse(16, 8.4, 4.0, 3.8)));
        // The hood is an ellipse with a hole for the face, and from behind an empty mask is
        // subtracted, which leaves it closed. The brim and crown of the hat are laid over it
        // afterwards.
        solid(r, hood, H("#35333a"));
        solid(r, Mask().ellipse(hx, 2.8, 9.6, 1.6), H("#2a282e"));
        // The crown starts at y = -1, above the grid, so it runs off the top edge instead of
        // ending below it.
        solid(r, Mask().rect(hx - 4.2, -1, hx + 4.2, 2.6), H("#2f2d33"));
        r.rect(int(hx - 4), 1, int(hx + 5), 2, H("#6b5a3e"));
    }
}

// ---------------------------------------------------------------- overlays

void paint_overlay(Raster& r, Facing f, const std::string& id) {
    bool side = f == Facing::Right, back = f == Facing::Back;
    // Overlays do not know who wears them, so the vest is cut to the adult guard torso. That is
    // the standard shape, without the child inset or the long hem.
    Mask torso = torso_mask(f, "guard");
    double cx = side ? 17.6 : 16.0;
    if (id == "badge_overlay") {
        if (back) {
            tint_in(r, Mask().rect(12, 14.4, 20, 15.6), H("#e6e1cf"));  // printed back panel
            return;
        }
        double bx = side ? 18.0 : 18.4;
        solid(r, Mask().poly({{bx - 1, 14.2}, {bx + 1.2, 14.2}, {bx + 1.2, 16.2}, {bx + 0.1, 17.2}, {bx - 1, 16.2}}),
              GOLD);
    } else if (id == "vest_overlay") {
        // Works on a copy, because minus changes the mask it is called on, as the next statement
        // relies on.
        Mask v = Mask(torso).minus(Mask().rect(0, 21.4, 32, 32));
        // Opens the vest down the front by a gap 2.8 wide. From behind it stays closed.
        if (!back) v.minus(Mask().rect(cx - 1.4, 12, cx + 1.4, 22));
        Rgba vest = H("#e6ef4e");
        // Painted pixel by pixel to tell the edge from the inside: rows 16 and 19 become
        // reflective bands, and a pixel with no vest above it is lightened as the top edge. The
        // torso starts at row 12, so looking one row up stays inside the grid.
        for (int y = 0; y < SPRITE_ART; ++y)
            for (int x = 0; x < SPRITE_ART; ++x)
                if (v.at(x, y))
                    r.set(x, y, (y == 16 || y == 19) ? H("#d8dde0") : (v.at(x, y - 1) ? vest : shade(vest, 1.1)));
    } else if (id == "cloak_vell") {
        Rgba cloak = H("#77737e");
        if (back) {
            solid(r, Mask().poly({{10.4, 11.8}, {21.6, 11.8}, {23.2, 26.6}, {8.8, 26.6}}), cloak);
            r.rect(10, 24, 23, 25, shade(cloak, 0.75));
        } else if (side) {
            // In profile the cloth hangs behind the back, which is screen-left, and a lighter
            // piece lies over the shoulders. The second shape covers the upper end of the first.
            solid(r, Mask().poly({{12.0, 11.8}, {16.0, 11.8}, {14.6, 25.6}, {10.4, 25.6}}), cloak);
            solid(r, Mask().poly({{12.6, 11.8}, {20.0, 11.8}, {20.2, 15.4}, {12.6, 15.4}}), shade(cloak, 1.06));
        } else {
            // a mantle over both shoulders, open at the front
            solid(r, Mask().poly({{9.2, 12.0}, {15.2, 12.0}, {14.2, 16.4}, {8.2, 17.6}}), cloak);
            solid(r, Mask().poly({{16.8, 12.0}, {22.8, 12.0}, {23.8, 17.6}, {17.8, 16.4}}), cloak);
            r.rect(15, 12, 17, 13, GOLD);
        }
    } else if (id == "blood_overlay" || id == "grime_overlay") {
        // Blood and grime use the same stains in different colours, so moving a spot here moves it
        // for both.
        Rgba c = id == "blood_overlay" ? H("#8e1c1c") : H("#5a4a30");
        Rgba c2 = with_alpha(c, 170);
        // Moves the chest stains one column in profile. The two face spots move by three, from
        // column 13 to 16 for the first, because the face turns further forward than the chest.
        int o = side ? 1 : 0;
        if (!back) {
            r.rect(13 + o, 15, 15 + o, 17, c), px(r, 15 + o, 16, c2), px(r, 14 + o, 18, c2);
            r.rect(18, 19, 20, 20, c2), px(r, 19, 18, c);
            px(r, 13 + 3 * o, 9, c), px(r, 14 + 3 * o, 10, c2);  // on the face
        } else {
            r.rect(17, 14, 19, 16, c), px(r, 13, 18, c2), px(r, 14, 19, c);
        }
    } else if (id == "hotel_nametag_overlay") {
        if (back) return;
        double tx = side ? 17.4 : 17.6;
        solid(r, Mask().rect(tx, 14.4, tx + 3, 15.8), H("#e4c867"));
        // The fraction is dropped, so both positions of the tag put the dark pixel in column 18.
        px(r, int(tx) + 1, 14, INK);
    } else if (id == "glasses_property_q" || id == "glasses_qs_assistant") {
        if (back) {
            r.rect(11, 7, 21, 8, INK);  // the temples round the back of the head
            return;
        }
        bool round = id == "glasses_qs_assistant";
        Rgba frame = round ? H("#8a6a3a") : INK;
        Rgba lens = {0xd8, 0xee, 0xf4, 120};
        if (side) {
            r.rect(18, 6, 21, 9, frame), r.rect(19, 7, 20, 8, lens), r.rect(14, 7, 18, 8, frame);
        } else {
            // Frames three pixels square start at columns 12 and 17. Their middles, 13 and 18,
            // match the first eye column in paint_face, so the lenses sit over the eyes. The
            // bridge after the loop fills columns 15 and 16.
            for (int x : {12, 17}) {
                r.rect(x, 6, x + 3, 9, frame);
                r.set(x + 1, 7, lens);
                if (round) r.set(x, 6, {0, 0, 0, 0}), r.set(x + 2, 8, {0, 0, 0, 0});
            }
            r.rect(15, 7, 17, 8, frame);
        }
    } else if (id == "night_auditor_overlay") {
        // green eyeshade, sleeve garters and a ledger under the arm
        Rgba shade_c = {0x4f, 0xc2, 0x7a, 210};
        if (!back) {
            if (side) r.rect(15, 3, 23, 5, shade_c);
            else r.rect(10, 3, 22, 5, shade_c);
        } else r.rect(11, 4, 21, 5, H("#2f6a45"));
        if (!back) solid(r, Mask().rect(side ? 16.4 : 11.6, 16.4, side ? 20.4 : 15.4, 20.6), H("#7a3a2c"));
        if (!back) r.rect(side ? 17 : 12, 17, side ? 20 : 15, 18, H("#efe6c8"));
        r.rect(side ? 14 : 8, 16, side ? 18 : 11, 17, H("#d6c04a"));
    } else if (id == "rift_marshal_overlay") {
        // violet sash, star badge and a rift-lit collar
        Rgba v = H("#9a5cf0");
        if (side) r.polygon({{13, 12}, {15.4, 12}, {19.6, 20}, {17.2, 20}}, v);
        else r.polygon({{11.2, 12}, {13.8, 12}, {20.8, 20.4}, {18.2, 20.4}}, v);
        if (!back) {
            // The ten points alternate between the star's tips and notches and are symmetric about
            // sx, so moving sx moves the star as a whole.
            double sx = side ? 18.0 : 14.2;
            solid(r,
                  Mask().poly({{sx, 13.6},
                               {sx + 1, 15},
                               {sx + 2.4, 15.2},
                               {sx + 1.3, 16.2},
                               {sx + 1.6, 17.6},
                               {sx, 16.8},
                               {sx - 1.6, 17.6},
                               {sx - 1.3, 16.2},
                               {sx - 2.4, 15.2},
                               {sx - 1, 15}}),
                  H("#e6d27a"));
        }
        r.rect(side ? 14 : 13, 11, side ? 19 : 19, 12, H("#c6a3ff"));
    } else if (id == "director_zero_overlay") {
        // black shades, an earpiece and a red "0" pin
        if (!back) {
            if (side) r.rect(17, 6, 21, 8, INK), r.rect(14, 6, 17, 7, INK);
            else r.rect(12, 6, 20, 8, INK), r.set(13, 6, H("#5a6a80")), r.set(18, 6, H("#5a6a80"));
            solid(r, Mask().ellipse(side ? 18.4 : 18.6, 15.2, 1.3, 1.5), H("#d03030"));
            px(r, side ? 18 : 18, 15, WHITE);
        }
        r.rect(side ? 14 : 10, 7, side ? 15 : 11, 10, H("#3a3a3a"));  // earpiece wire
    } else if (id == "zombie_officer_damage_a") {
        // a torn shoulder and a bite on the sleeve
        int x0 = back ? 18 : (side ? 15 : 11);
        r.rect(x0, 12, x0 + 3, 14, H("#6f1a1a"));
        px(r, x0 + 1, 14, H("#e0cdb0")), px(r, x0 + 2, 15, H("#8e1c1c"));
        r.rect(x0 - (side ? 0 : 2), 17, x0 - (side ? 0 : 2) + 2, 18, H("#4a2a2a"));
    } else if (id == "zombie_officer_damage_b") {
        // the shirt ripped open over the ribs
        if (back) {
            r.rect(13, 16, 18, 18, H("#5a1a1a"));
            return;
        }
        double x0 = side ? 16 : 14;
        solid(r, Mask().poly({{x0, 14}, {x0 + 4, 14.6}, {x0 + 3, 20}, {x0 + 0.6, 19.4}}), H("#5a1c1c"));
        // Ribs in rows 15, 17 and 19, two pixels wide. The gaps between them show the dark wound
        // painted just before.
        for (int y = 15; y < 20; y += 2) r.rect(int(x0) + 1, y, int(x0) + 3, y + 1, H("#e4dcc6"));
    } else if (id == "zombie_officer_damage_c") {
        // a bite at the neck, the badge hanging loose
        r.rect(side ? 15 : 14, 11, side ? 18 : 18, 13, H("#7a1616"));
        if (!back) {
            solid(r, Mask().poly({{18.4, 18}, {20.2, 18.2}, {19.8, 20.2}, {18.2, 20}}), H("#b8a050"));
            px(r, 19, 17, INK);
        }
    }
}

// ---------------------------------------------------------------- held items

// Each item is drawn pointing along +x from a grip at the origin; the facing turns it.
struct Stroke {
    // The side view keeps these axes, so a larger y is lower on screen there. That is why the
    // grips of the pistol and the taser extend to positive y.
    double x0, y0, x1, y1;  // a box in the item's own frame (x forward, y to the thumb side)
    Rgba c;
};
// Boxes are painted in list order and later ones cover earlier ones, so a screen or stripe must
// come after the body it lies on. The origin is where the hand holds the item, so handles start at
// a negative x.
std::vector<Stroke> item_shape(const std::string& id) {
    const Rgba STEEL{0xb8, 0xc0, 0xc8, 255}, DARK{0x30, 0x32, 0x38, 255}, WOOD{0x8a, 0x5a, 0x32, 255};
    if (id == "flashlight")
        return {{-1, -0.8, 5, 0.8, DARK}, {5, -1.3, 6.6, 1.3, H("#50545c")}, {6.6, -1.1, 7.2, 1.1, H("#fff2a0")}};
    if (id == "bolt_cutters") return {{-1, -1.6, 3, -0.6, RED}, {-1, 0.6, 3, 1.6, RED}, {3, -0.9, 8, 0.9, STEEL}};
    if (id == "pepper_spray") return {{-1, -1.2, 3, 1.2, H("#e07a22")}, {3, -0.7, 4.2, 0.7, DARK}};
    if (id == "radio")
        return {{-1.2, -1.6, 2.6, 1.6, DARK}, {0, -0.8, 1.6, 0.6, H("#7ab0c0")}, {2.6, 0.6, 5.0, 1.2, DARK}};
    if (id == "baton")
        return {
            {-1.5, -0.8, 1.0, 0.8, H("#3a3a40")}, {1, -0.6, 9, 0.6, H("#1e1f24")}, {0.2, 0.8, 1, 2.4, H("#3a3a40")}};
    if (id == "taser") return {{-1, -0.4, 1, 2.2, DARK}, {-1, -1.4, 5, 0.2, H("#e8d040")}, {5, -1.2, 5.8, 0, DARK}};
    if (id == "pistol") return {{-1, -0.2, 1, 2.6, DARK}, {-1, -1.4, 5.4, 0.2, H("#44474f")}};
    if (id == "rubber_pistol")
        return {{-1, -0.2, 1, 2.6, DARK}, {-1, -1.4, 4.6, 0.2, H("#44474f")}, {4.6, -1.4, 5.6, 0.2, H("#f08a2a")}};
    if (id == "shotgun") return {{-4, -0.6, 0, 1.6, WOOD}, {0, -1.2, 10, 0.2, H("#50535a")}, {3, 0.2, 6, 1.0, WOOD}};
    if (id == "uzi")
        return {{-1, -1.4, 4.4, 0.4, DARK}, {0.4, 0.4, 1.6, 3.2, DARK}, {4.4, -1.0, 5.6, -0.2, H("#55585f")}};
    if (id == "knife") return {{-1.4, -0.6, 1, 0.6, WOOD}, {1, -0.8, 5.4, 0.5, STEEL}, {5.4, -0.6, 6.2, 0.1, STEEL}};
    if (id == "alien_blaster")
        return {{-1, -0.2, 1, 2.4, H("#3a4a40")}, {-1, -1.8, 5, 0.2, H("#5fe08a")}, {5, -1.2, 6.4, -0.4, H("#c8ffb0")}};
    if (id == "rail_gun")
        return {{-3, -0.6, 0, 1.6, H("#3e4653")},
                {0, -1.6, 9.4, 0.4, H("#5d6a7c")},
                {2, -1.6, 3, 0.4, H("#72e6ff")},
                {5, -1.6, 6, 0.4, H("#72e6ff")},
                {9.4, -1, 10.4, 0, H("#b6f4ff")}};
    if (id == "dynamite")
        return {{-1, -1.4, 3.4, 1.4, H("#c83232")},
                {-1, -0.2, 3.4, 0.2, H("#8a1e1e")},
                {3.4, -0.3, 5.6, 0.3, H("#e0d0a0")},
                {5.6, -0.6, 6.4, 0.6, H("#ffd24a")}};
    if (id == "grenade")
        return {{-1.2, -1.6, 2.2, 1.6, H("#5a6a3a")}, {0, -2.2, 1.2, -1.6, DARK}, {1.2, -2.6, 2.4, -2.0, STEEL}};
    if (id == "medieval_sword")
        return {{-1.5, -0.6, 1, 0.6, H("#6a4a2a")},
                {0.6, -2.2, 1.4, 2.2, GOLD},
                {1.4, -0.8, 11, 0.8, STEEL},
                {11, -0.4, 12, 0.4, STEEL}};
    if (id == "scythe") return {{-3, -0.5, 10, 0.5, WOOD}, {8.6, -5.6, 10, -0.5, STEEL}, {5, -6.4, 9.4, -5.2, STEEL}};
    if (id == "grenade_launcher")
        return {{-2, -0.2, 0.4, 2.4, DARK}, {-2, -1.8, 7.4, 0.4, H("#4a4f44")}, {1, -2.4, 4, 1.0, H("#6a6f5e")}};
    if (id == "wizard_focus")
        return {{-3, -0.5, 6.6, 0.5, WOOD}, {6.6, -1.8, 9.2, 1.8, H("#9a6aff")}, {7.4, -0.8, 8.4, 0.2, H("#e6d8ff")}};
    if (id == "phone") return {{-1, -1.6, 2.4, 1.6, DARK}, {-0.4, -1.0, 1.8, 1.0, H("#7ad0ff")}};
    // An unknown id gives no boxes, and paint_item then leaves nothing visible instead of failing.
    return {};
}

// Places the item's boxes at the hand, turns them to suit the facing, and paints them on a scratch
// raster before they reach the target. The grip points sit close to the hand centres of hand_mask
// for an adult, so they must follow if the hands move.
void paint_item(Raster& r, Facing f, bool right, const std::string& id) {
    std::vector<Stroke> shape = item_shape(id);
    // grip point and direction on the grid
    Point grip;
    // An item points right in profile, down from the front and up from behind. Room ahead of the
    // grip differs: 32 - 16.6 = 15.4 units for the near hand in profile, but 32 - 22.4 = 9.6 from
    // the front.
    int dir = 0;  // 0 forward +x, 1 down, 2 up
    if (f == Facing::Right) grip = right ? Point{16.6, 22.0} : Point{12.8, 21.6}, dir = 0;
    else {
        Mask h = hand_mask(f, right, "guard");
        grip = on_screen_left(f, right) ? Point{9.9, 22.4} : Point{22.1, 22.4};
        dir = f == Facing::Front ? 1 : 2;
        (void)h;
    }
    // The boxes are collected here without outlines. Painted straight onto the target with
    // outlines, they would show a dark seam wherever two of them meet.
    Raster item(SPRITE_ART, SPRITE_ART);
    for (const Stroke& s : shape) {
        Mask m;
        // The quarter turns swap the axes and also the order of the ends, so the smaller
        // coordinate still comes first. The flashlight body {-1, -0.8, 5, 0.8} at grip (9.9, 22.4)
        // becomes x = 9.1 to 10.7 and y = 21.4 to 27.4 from the front, and y = 17.4 to 23.4 from
        // behind.
        if (dir == 0) m.rect(grip.x + s.x0, grip.y + s.y0, grip.x + s.x1, grip.y + s.y1);
        else if (dir == 1) m.rect(grip.x - s.y1, grip.y + s.x0, grip.x - s.y0, grip.y + s.x1);
        else m.rect(grip.x + s.y0, grip.y - s.x1, grip.x + s.y1, grip.y - s.x0);
        solid(item, m, s.c, false);
    }
    // one outline round the whole item
    Mask all;
    // Rebuilds one silhouette from the painted pixels, so the outline follows the joined shape and
    // not the single boxes.
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (item.get(x, y).a > 0) all.rect(x, y, x + 1, y + 1);
    // The fill is transparent because just the outline is wanted. The inside is then cleared and
    // the finished item laid into it, so these three steps must stay in this order.
    solid(r, all, {0, 0, 0, 0}, true);
    erase(r, all);
    r.draw_over(item);
    // A far item is hidden by the torso and the near arm. This comes last, so it cuts both the
    // item and its outline, using the adult guard shape because an item does not know who holds
    // it.
    if (f == Facing::Right && !right) {
        erase(r, torso_mask(f, "guard"));
        erase(r, arm_mask(f, true, "guard"));
    }
}

// ---------------------------------------------------------------- the catalogue

const char* BODY_STEMS[] = {"guard",      "mall",         "retro",   "black",     "hivis",
                            "vell",       "hotel_staff",  "brisa",   "cook",      "civilian_a",
                            "civilian_b", "civilian_c",   "scruffy", "hoodie",    "zombie",
                            "property_q", "qs_assistant", "manager", "supervisor"};
// A separate list from the bodies, because hands differ by little more than colour. Of these stems
// just vell gets a different one in hand_colour.
const char* HAND_STEMS[] = {"guard", "shop",   "manager",    "supervisor",  "scruffy",
                            "vell",  "zombie", "property_q", "qs_assistant"};
const char* LEG_STEMS[] = {"uniform", "mall",  "retro",  "black",      "hivis",        "vell",
                           "jeans",   "dirty", "zombie", "property_q", "qs_assistant", "suit"};
const char* HEADS[] = {"guard",  "shoplifter", "manager",      "supervisor", "scruffy",     "vell",
                       "zombie", "child",      "child_zombie", "property_q", "qs_assistant"};
const char* FACES[] = {"tired", "angry",        "vell_rebuilt", "zombie",
                       "child", "child_zombie", "property_q",   "qs_assistant"};
const char* HAIRS[] = {"cap_company", "messy_hair",   "manager_hair", "bald",     "beanie",
                       "hood_vell",   "brim_hat",     "hair_brisa",   "chef_hat", "hair_qs_assistant",
                       "cap_plain",   "cap_backward", "bucket_hat",   "visor_hat"};
const char* OVERLAYS[] = {"badge_overlay",           "vest_overlay",           "cloak_vell",
                          "night_auditor_overlay",   "rift_marshal_overlay",   "director_zero_overlay",
                          "blood_overlay",           "grime_overlay",          "hotel_nametag_overlay",
                          "glasses_property_q",      "glasses_qs_assistant",   "zombie_officer_damage_a",
                          "zombie_officer_damage_b", "zombie_officer_damage_c"};
const char* HELD_ITEMS[] = {"flashlight",     "bolt_cutters",  "pepper_spray",     "radio",       "baton",
                            "taser",          "pistol",        "shotgun",          "uzi",         "knife",
                            "rubber_pistol",  "alien_blaster", "rail_gun",         "dynamite",    "grenade",
                            "medieval_sword", "scythe",        "grenade_launcher", "wizard_focus"};

// The single list of valid ids. The painters' tables are not checked against it, so a new stem
// needs an entry in one of the arrays above as well as a row or branch in its painter.
const std::map<std::string, Part>& catalogue() {
    // A local static is built once, at the first call, and later calls return the same map.
    // Callers get a const reference and copy an entry if they need to change it.
    static const std::map<std::string, Part> parts = [] {
        std::map<std::string, Part> m;
        for (const char* s : BODY_STEMS) {
            m["torso_" + std::string(s)] = {Kind::Torso, s};
            m["arm_" + std::string(s) + "_left"] = {Kind::Arm, s, false};
            m["arm_" + std::string(s) + "_right"] = {Kind::Arm, s, true};
        }
        for (const char* s : HAND_STEMS) {
            m["hand_" + std::string(s) + "_left"] = {Kind::Hand, s, false};
            m["hand_" + std::string(s) + "_right"] = {Kind::Hand, s, true};
        }
        for (const char* s : LEG_STEMS) {
            // A leg and a foot are registered together from one stem, which matches the table they
            // share in trousers.
            for (bool right : {false, true}) {
                const char* side = right ? "_right" : "_left";
                m["leg_" + std::string(s) + side] = {Kind::Leg, s, right};
                m["foot_" + std::string(s) + side] = {Kind::Foot, s, right};
            }
        }
        // The children put the side first, as in left_arm_child, where adults put it last, as in
        // arm_guard_left. Their arms, hands, legs and feet are all registered here, while their
        // heads and faces come from the general arrays.
        for (const char* s : {"child", "child_zombie"}) {
            m["torso_" + std::string(s)] = {Kind::Torso, s};
            for (bool right : {false, true}) {
                std::string side = right ? "right_" : "left_";
                m[side + "arm_" + s] = {Kind::Arm, s, right};
                m[side + "hand_" + s] = {Kind::Hand, s, right};
                m[side + "leg_" + s] = {Kind::Leg, s, right};
                m[side + "foot_" + s] = {Kind::Foot, s, right};
            }
        }
        for (const char* s : HEADS) m["head_" + std::string(s)] = {Kind::Head, s};
        for (const char* s : FACES) m["face_" + std::string(s)] = {Kind::Face, s};
        // Hair and overlays are stored under their bare names, so for them the id and the stem are
        // the same string. A name used in both arrays would overwrite the earlier entry.
        for (const char* s : HAIRS) m[s] = {Kind::Hair, s};
        for (const char* s : OVERLAYS) m[s] = {Kind::Overlay, s};
        // An id without a side, drawn as if held in the right hand. The loop below adds the two
        // sided versions as well.
        m["item_flashlight"] = {Kind::Item, "flashlight", true};
        for (const char* s : HELD_ITEMS) {
            m["item_" + std::string(s) + "_left"] = {Kind::Item, s, false};
            m["item_" + std::string(s) + "_right"] = {Kind::Item, s, true};
        }
        // The phone is not in the held item array, so it exists for the right hand alone.
        m["item_phone_right"] = {Kind::Item, "phone", true};
        return m;
    }();
    return parts;
}

// Hand stems name whose hands they are; the child stems are their own.
std::string hand_body(const std::string& stem) { return stem; }

// Passes the side on to limbs and items and drops it for the other kinds, which look the same
// whichever way it is set.
void paint_part(const Part& p, Facing f, Raster& r) {
    switch (p.kind) {
        case Kind::Torso: paint_torso(r, f, p.stem); break;
        case Kind::Arm: paint_arm(r, f, p.right, p.stem); break;
        case Kind::Hand: paint_hand(r, f, p.right, hand_body(p.stem)); break;
        case Kind::Leg: paint_leg(r, f, p.right, p.stem); break;
        case Kind::Foot: paint_foot(r, f, p.right, p.stem); break;
        case Kind::Head: paint_head(r, f, p.stem); break;
        case Kind::Face: paint_face(r, f, p.stem); break;
        case Kind::Hair: paint_hair(r, f, p.stem); break;
        case Kind::Overlay: paint_overlay(r, f, p.stem); break;
        case Kind::Item: paint_item(r, f, p.right, p.stem); break;
    }
}

}  // namespace

// The map keeps its keys sorted, so the ids come out in the same alphabetical order each time,
// whatever the order of the arrays.
std::vector<std::string> humanoid_part_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, part] : catalogue()) ids.push_back(id);
    return ids;
}

bool paint_humanoid_part(const std::string& part_id, const std::string& facing, Raster& out) {
    auto it = catalogue().find(part_id);
    // An unknown id returns false before anything is drawn, so out keeps its content.
    if (it == catalogue().end()) return false;
    // A copy, since the side may be flipped below and the catalogue entry is shared and const.
    Part p = it->second;
    // When the figure looks left, its left limbs are the near ones. For arm_guard_left the side
    // becomes right, the near arm is painted facing right, and the mirror turns it into a near
    // left arm.
    if (facing == "left") {
        // the mirror of the other side seen from the right
        p.right = !p.right;
        // Needs a raster of its own because the mirrored result replaces out entirely. The other
        // facings paint straight onto out and keep what was there, so a caller wanting the same
        // result for each should pass a blank one.
        Raster r(SPRITE_ART, SPRITE_ART);
        paint_part(p, Facing::Right, r);
        out = mirror(r);
        return true;
    }
    // A facing other than left, back or right, even a misspelt one, is treated as front and still
    // reports success.
    Facing f = facing == "back" ? Facing::Back : (facing == "right" ? Facing::Right : Facing::Front);
    paint_part(p, f, out);
    return true;
}

}  // namespace forge
