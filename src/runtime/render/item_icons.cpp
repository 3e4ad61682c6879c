// Every picture of an equipment item: a resource pack's shop icon, the built-in one, and for an
// item without either a procedural picture or its held-weapon sprite, so nothing shows blank.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/resource_packs.hpp"
#include "plume/canvas.hpp"
#include "plume/resources.hpp"
#include "runtime/render/runtime_render.hpp"
#include "game/sprite_library.hpp"
#include "runtime/state/stand_ins.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

using render_palette::hex;

// Resource packs and the built-in files are asked for the same path, which is how a pack can
// replace an icon.
std::string shop_icon_path(const std::string& item_id) {
    return std::string(tables::SHOP_ICON_DIR) + "/" + item_id + ".png";
}

// Offsets and sizes of a procedural picture are in units of its scale from its centre.
struct Sketch {
    plume::Canvas& canvas;
    Vector2 centre;
    float s;

    // Every local point goes through here. With the centre at (100, 50) and a scale of 0.5, the
    // local point (-30, -3) lands at (85, 48.5).
    Vector2 at(float x, float y) const { return centre + Vector2(x, y) * s; }
    // x and y give the top left corner, not the middle.
    void box(float x, float y, float w, float h, Color c) const {
        canvas.draw_rect(Rect2(at(x, y), Vector2(w, h) * s), c, true);
    }
    // The minimum width keeps strokes visible on small icons: at a scale of 0.28 a width of 3
    // would shrink to 0.84, so a minimum of 1 takes over.
    void line(float x0, float y0, float x1, float y1, Color c, float min_width, float width) const {
        canvas.draw_line(at(x0, y0), at(x1, y1), c, std::max(min_width, width * s));
    }
    std::vector<Vector2> points(std::initializer_list<Vector2> local) const {
        std::vector<Vector2> out;
        for (Vector2 p : local) out.push_back(at(p.x, p.y));
        return out;
    }
    // The angles are in radians and are not scaled; the radius and the width are.
    void ring(float cx, float cy, float r, float from, float to, int points, Color c, float min_width,
              float width) const {
        canvas.draw_arc(at(cx, cy), r * s, from, to, points, c, std::max(min_width, width * s));
    }
};

// A share of 0 leaves the colour alone and 1 gives black; lightened() moves toward white in the
// same way. Both keep the alpha.
Color darkened(Color c, float by) { return Color(c.r * (1 - by), c.g * (1 - by), c.b * (1 - by), c.a); }
Color lightened(Color c, float by) {
    return Color(c.r + (1 - c.r) * by, c.g + (1 - c.g) * by, c.b + (1 - c.b) * by, c.a);
}

void draw_shoe(const Sketch& k, Color c) {
    k.box(-30, -3, 45, 16, c);
    // Overlaps the upper from x 3 to 15, so it must be drawn after it, with the sole line last.
    k.box(3, 3, 30, 12, darkened(c, 0.12f));
    k.line(-24, 14, 31, 14, hex("#242b2e"), 1, 3);
}

void draw_vest(const Sketch& k, std::initializer_list<Vector2> hexagon, Color body, Color edge) {
    const std::vector<Vector2> pts = k.points(hexagon);
    k.canvas.draw_colored_polygon(pts, body);
    k.canvas.draw_polyline(pts, edge, std::max(1.0f, 3 * k.s), true);
}

float deg(float d) { return float(d * plume::PI / 180.0); }

}  // namespace

plume::TextureRef RuntimeRender::get_item_icon(const std::string& item_id) {
    if (item_id.empty()) return nullptr;
    const std::string path = shop_icon_path(item_id);
    // Asked on every call and before the remembered icons, so a base icon kept earlier cannot hide
    // a pack's picture.
    if (plume::TextureRef pack = MarrowbyResourcePacks::get_texture(path)) return pack;
    // Base icons are decoded once and kept, missing ones remembered, whatever else the texture
    // cache has to drop.
    if (const auto known = shop_icon_textures.find(item_id); known != shop_icon_textures.end()) return known->second;
    if (const plume::Variant* base = BASE_SHOP_ICONS.find(item_id)) {
        plume::TextureRef tex = plume::Texture::load(base->as_string());
        shop_icon_textures.emplace(item_id, tex);
        if (tex) return tex;
    }
    // For an item outside the base table the file is looked for first, and a missing one gives
    // null, which sends draw_item_icon on to its procedural pictures.
    return plume::resource_exists(path) ? plume::Texture::load(path) : nullptr;
}

void RuntimeRender::draw_item_icon(const std::string& item_id, plume::Vector2 center, double scale) {
    // A NaN or infinite scale would spoil every coordinate below, and the font size cast to int
    // would be undefined.
    if (!draw_canvas || !std::isfinite(scale)) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = float(scale);
    if (plume::TextureRef icon = get_item_icon(item_id)) {
        canvas.draw_texture_rect(icon, Rect2(center - Vector2(32, 32) * s, Vector2(64, 64) * s));
        return;
    }
    const Sketch k{canvas, center, s};
    if (item_id == "gucci_sneakers") {
        draw_shoe(k, hex("#d6b06a"));
    } else if (item_id == "zephyrs") {
        draw_shoe(k, hex("#d7d3c8"));
    } else if (item_id == "gun_sling") {
        // The end angle runs past 360 so that the arc sweeps 295 degrees through zero; written as
        // 140 it would lie below the start.
        k.ring(-3, -3, 25, deg(205), deg(500), 20, hex("#7d674b"), 2, 6);
        k.box(7, -17, 9, 34, hex("#30383c"));
        k.box(10, 9, 18, 7, hex("#1b2225"));
    } else if (item_id == "grip_gloves") {
        const Color leather = hex("#5b4a39");
        k.box(-22, -7, 28, 28, leather);
        k.box(2, -18, 9, 29, lightened(leather, 0.08f));
        // Each finger has its own shade, so they stay apart from one another and from the palm
        // without outlines.
        k.box(12, -15, 8, 25, lightened(leather, 0.04f));
        k.box(21, -10, 7, 20, leather);
        for (float y : {-3.0f, 4.0f, 11.0f}) k.line(-17, y, 2, y, hex("#d5c66d"), 1, 2);
    } else if (item_id == "trauma_plates") {
        draw_vest(k, {{-24, -28}, {-10, -34}, {10, -34}, {24, -28}, {19, 28}, {-19, 28}}, hex("#39464c"),
                  hex("#1c2428"));
        k.box(-13, -13, 26, 31, hex("#69767a"));
        for (float y : {-4.0f, 6.0f}) k.line(-11, y, 11, y, hex("#b8c0b6"), 1, 2);
    } else if (item_id == "incident_capacitor") {
        // Built from the bottom up: the disc, a full ring, a shorter arc of 1.45 pi inside it, and
        // the bolt on top.
        canvas.draw_circle(center, 28 * s, hex("#1d3038"));
        k.ring(0, 0, 25, 0, float(plume::TAU), 28, hex("#75e7ff"), 1, 4);
        k.ring(0, 0, 16, float(-0.2 * plume::PI), float(1.25 * plume::PI), 20, hex("#dce870"), 1, 3);
        canvas.draw_colored_polygon(k.points({{-3, -18}, {8, -5}, {1, -5}, {5, 18}, {-9, 3}, {-2, 3}}), hex("#f4e36f"));
    } else if (item_id == "incident_beacon" || item_id == "containment_projector" || item_id == "executive_override") {
        // These three have sprites of their own; the white tint leaves their colours as they are.
        draw_special_sprite(item_id, center, scale, Color(1, 1, 1, 1));
    } else if (item_id == "slapme_corvane") {
        draw_vest(k, {{-22, -24}, {-9, -31}, {9, -31}, {22, -24}, {16, 27}, {-16, 27}}, hex("#4b5960"), hex("#20292d"));
        k.box(-8, -9, 16, 22, hex("#d8cf63"));
        // The font does not go below 7: at a scale of 0.28 the computed size would be 2. The
        // text's width limit equals the box behind it, 16 units scaled.
        canvas.draw_string(k.at(-8, 7), "CORVANE", std::max(7, int(8 * s)), hex("#242b2e"), plume::TextAlign::CENTER,
                           16 * s);
    } else {
        const std::string category = get_item_category(item_id);
        // The same category test as item_part_for_loadout, whose naming the lookup below repeats
        // for the right hand. An item of another category draws nothing here.
        if ((category != "tool" && category != "weapon") || !sprite_lib) return;
        const plume::TextureRef held = sprite_lib->get_part("item_" + item_id + "_right", "front");
        if (!held) return;
        // The held sprite is drawn a quarter larger than an icon, 80 units against 64 at scale 1,
        // and stays centred because half its side is taken off.
        const float side = 64 * s * 1.25f;
        canvas.draw_texture_rect(held, Rect2(center - Vector2(side, side) / 2, Vector2(side, side)));
    }
}

}  // namespace marrowby
