/*
 * Supplies the look of the difficulty cards: short label, accent colour, picture, padlock and the
 * decoration around the card. Labels and pictures are looked up by difficulty id, while colour and
 * decoration follow a numeric tier passed in by the caller. Pictures are kept in
 * difficulty_art_cache after the first request. The two drawing methods paint straight onto
 * draw_canvas and do nothing when it is null.
 */
#include <cmath>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

namespace {

constexpr std::string_view DIFFICULTY_ART_DIR = "assets/difficulty_art";

struct DifficultyLook {
    std::string_view id;
    std::string_view short_label;
};
constexpr DifficultyLook DIFFICULTY_LOOKS[] = {
    {"weenie", "EASY"},     {"standard", "NORMAL"}, {"understaffed", "HARD"},        {"crime", "INSANE"},
    {"mega", "MEGA DEATH"}, {"raid", "RAID"},       {"nightmare_raid", "NIGHTMARE"},
};
// By tier 0 to 5; every other tier wears the last one.
constexpr std::string_view TIER_ACCENTS[] = {"#6bbf69", "#5fb6d9", "#e2b64e", "#e35f3e", "#d9453f", "#cf4dff"};
constexpr std::string_view TOP_TIER_ACCENT = "#ff294f";

Color faded(Color c, double alpha) { return Color(c, float(alpha)); }

}  // namespace

// An id that is not in the table is shown as itself in capitals, so a new difficulty still gets a
// label.
std::string RuntimeLayout::difficulty_short_label(const std::string& difficulty_id) {
    for (const DifficultyLook& look : DIFFICULTY_LOOKS)
        if (look.id == difficulty_id) return std::string(look.short_label);
    return plume::to_upper(difficulty_id);
}

Color RuntimeLayout::difficulty_card_accent(int64_t tier) {
    // Both bounds are tested before indexing, so -1 and 6 alike get the top accent.
    if (tier >= 0 && tier < int64_t(std::size(TIER_ACCENTS))) return Color::from_hex(TIER_ACCENTS[tier]);
    return Color::from_hex(TOP_TIER_ACCENT);
}

plume::TextureRef RuntimeLayout::difficulty_art_texture(const std::string& difficulty_id) {
    // A missing picture is remembered too, so it is looked for once only.
    if (const plume::Variant* cached = difficulty_art_cache.get(difficulty_id)) return cached->as<plume::Texture>();
    plume::TextureRef art;
    // The id becomes a file name, so one that is empty or holds a slash, backslash or dot is never
    // loaded; "../x" yields no picture.
    if (!difficulty_id.empty() && difficulty_id.find_first_of("/\\.") == std::string::npos)
        art = plume::Texture::load(std::string(DIFFICULTY_ART_DIR) + "/" + difficulty_id + ".png");
    difficulty_art_cache.put(difficulty_id, art ? plume::Variant(art) : plume::Variant());
    return art;
}

void RuntimeLayout::draw_difficulty_lock_icon(Vector2 center, Color color) {
    plume::Canvas* canvas = draw_canvas;
    if (!canvas) return;
    // With y pointing down, the angles from PI to 2 PI trace the upper half circle, the shackle.
    // Its ends at y -5 meet the body, which starts at -4.
    canvas->draw_arc(center + Vector2(0, -5), 10, float(plume::PI), float(2 * plume::PI), 19, color, 3);
    canvas->draw_rect(Rect2(center + Vector2(-12, -4), Vector2(24, 20)), color);
    // Drawn after the body, which would otherwise cover it.
    const Color keyhole = Color::from_hex("#15191c");
    canvas->draw_circle(center + Vector2(0, 5), 2.5f, keyhole);
    canvas->draw_rect(Rect2(center + Vector2(-1, 6), Vector2(2, 6)), keyhole);
}

// Decoration adds up by tier: a card of tier 5 also carries that of tiers 2 and 4. Later shapes
// paint over earlier ones, so the shadow has to come first.
void RuntimeLayout::draw_difficulty_card_fx(Rect2 r, int64_t tier, bool locked) {
    plume::Canvas* canvas = draw_canvas;
    if (!canvas) return;
    // Scales the opacity of the accent lines on a locked card: the top rule goes from 0.86 to
    // about 0.41. Shadow, rivets and rails do not use it; the rivets switch to a darker grey
    // instead.
    const double a = locked ? 0.48 : 1.0;
    const Color accent = difficulty_card_accent(tier);
    const Vector2 o = r.position;
    const float w = r.size.x, h = r.size.y;
    auto at = [&](float x, float y) { return o + Vector2(x, y); };

    // Every card: shadow, glow frame, rules and rivets.
    canvas->draw_rect(r.grow(7), Color(0, 0, 0, 0.38f));
    canvas->draw_rect(r.grow(3), faded(accent, 0.23 * a), false, 3);
    canvas->draw_line(at(8, 8), at(w - 8, 8), faded(accent, 0.86 * a), 3);
    canvas->draw_line(at(8, h - 8), at(w - 8, h - 8), faded(accent, 0.56 * a), 2);
    const Color rivet = locked ? Color(0.34f, 0.35f, 0.37f) : Color(0.78f, 0.8f, 0.82f);
    for (const Vector2 p : {at(10, 10), at(w - 10, 10), at(10, h - 10), at(w - 10, h - 10)}) {
        canvas->draw_circle(p, 3, rivet);
        canvas->draw_circle(p, 1, Color(0.08f, 0.09f, 0.1f));
    }

    // Harder contracts gather more hardware.
    if (tier >= 2)
        for (float x = 18; x < w - 18; x += 26)
            canvas->draw_line(at(x, 25), at(x + 10, 15), faded(accent, 0.32 * a), 3);
    if (tier >= 4)
        canvas->draw_rect(Rect2(at(5, 5), Vector2(w - 10, h - 10)), Color(0.55f, 0.06f, 0.03f, float(0.2 * a)), false,
                          2);
    if (tier >= 5) {
        const Color rail = Color::from_hex("#332b33");
        // The rails reach 5 beyond each side, still within the shadow's 7. Each is 8 wide, and its
        // accent stripe runs down the middle: -5 to 3 on the left gives x = -1.
        canvas->draw_rect(Rect2(at(-5, 34), Vector2(8, h - 68)), rail);
        canvas->draw_rect(Rect2(at(w - 3, 34), Vector2(8, h - 68)), rail);
        canvas->draw_line(at(-1, 42), at(-1, h - 42), faded(accent, 0.7 * a), 2);
        canvas->draw_line(at(w + 1, 42), at(w + 1, h - 42), faded(accent, 0.7 * a), 2);
    }
    // Grown by 10, this frame lies outside the shadow, so the top tiers need more room around the
    // card.
    if (tier >= 6) canvas->draw_rect(r.grow(10), faded(accent, 0.58 * a), false, 2);
}

}  // namespace marrowby
