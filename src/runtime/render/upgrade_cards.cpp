// The level-up modal: three upgrade cards in the rectangles the pointer dispatch tests.
#include <algorithm>

#include "game/ui_formatting.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

// A card's description reads at size 17; one that would stop mid-sentence there takes the room
// down to the foot line, and a smaller size only when even that is not enough.
constexpr float DESC_TOP = 172.0f;
// Together with DESC_TOP this puts the last permitted baseline 272 below the card's top.
constexpr float DESC_ROOM = 100.0f;  // from the first baseline to the last that clears the foot line
constexpr int64_t DESC_SIZE = 17;
constexpr int64_t DESC_SMALLEST = 12;

// The size and the line limit belong together: the limit is worked out from that size, so both go
// to draw_multiline_text as a pair.
struct FittedDesc {
    int64_t size;
    int64_t lines;
};

// Tries the sizes from 17 down to 13 and takes the first at which the wrapped text fits. One line
// more than the room is asked for, so that a text too long for the card shows up as a count above
// it.
FittedDesc fit_card_description(const std::string& text, double width) {
    for (int64_t size = DESC_SIZE; size > DESC_SMALLEST; --size) {
        // Baselines are taken to be size + 7 apart, and the first line uses none of that distance,
        // hence the + 1. At size 17 this is 100 / 24, cut to 4, plus 1, so 5 lines; at 13 it is
        // 100 / 20 + 1 = 6.
        const int64_t room = int64_t(DESC_ROOM / float(size + 7)) + 1;
        if (int64_t(MarrowbyUiFormatting::wrap_lines(text, width, size, room + 1).size()) <= room) return {size, room};
    }
    // The smallest size is returned without a test, since there is nothing left to try. Its limit
    // is 100 / 19, cut to 5, plus 1, so 6 lines.
    return {DESC_SMALLEST, int64_t(DESC_ROOM / float(DESC_SMALLEST + 7)) + 1};
}

}  // namespace

// Looks the key up by a linear search, skipping rows that are not dictionaries. An unknown key
// gets the first definition, and an empty list gives an empty dictionary, for which the card
// drawing has its own defaults.
plume::Dictionary RuntimeRender::get_upgrade_def(const std::string& key) {
    for (const plume::Variant& row : upgrade_defs)
        if (row.is_dictionary() && row.dict().get("key", "").as_string() == key) return row.dict();
    // A card always has something to show.
    return upgrade_defs.empty() ? plume::Dictionary() : upgrade_defs[0].as_dictionary();
}

void RuntimeRender::draw_upgrade_overlay() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    using plume::Color;
    // The dark sheet goes down first, over the whole canvas, because everything after it must stay
    // at full brightness.
    canvas.draw_rect(plume::Rect2(0, 0, float(W), float(H)), Color(0.005, 0.01, 0.012, 0.84), true);
    canvas.draw_string({0, 158}, "INCIDENT REPORT COMPLETE", 34, Color::from_hex("#e5ed76"), plume::TextAlign::CENTER,
                       float(W), float(W) - 80);
    canvas.draw_string({0, 190}, "Select one company-approved corrective action.", 17, Color::from_hex("#a4b1b2"),
                       plume::TextAlign::CENTER, float(W), float(W) - 80);
    // Steps count from zero, so 3 is the one titled "4 / 5  SHIFT BUFF" in the training table.
    if (onboarding_active && onboarding_step == 3)
        canvas.draw_string({0, 216},
                           "TRAINING // THIS BUFF LASTS FOR THE CURRENT SHIFT AND DEMONSTRATES LEVEL-UP PROGRESSION.",
                           10, Color::from_hex("#8fdbe5"), plume::TextAlign::CENTER, float(W), float(W) - 80);

    const plume::Array cards = upgrade_card_rects();
    // Choice i belongs to rectangle i. The smaller count guards both lookups: with fewer choices
    // than rectangles the spare ones stay undrawn.
    const size_t shown = std::min(cards.size(), upgrade_choices.size());
    for (size_t i = 0; i < shown; ++i) {
        const plume::Rect2 card = cards[i].as_rect2();
        const std::string key = upgrade_choices[i].as_string();
        const plume::Dictionary def = get_upgrade_def(key);
        // An upgrade not yet taken has no entry and counts as 0, so its card reads RANK 0 → 1. A
        // negative level is raised to 0 as well.
        const int64_t rank = std::max<int64_t>(0, upgrade_levels.get(key, int64_t(0)).as_int());
        const float x = card.position.x + 24, y = card.position.y, inner = card.size.x - 48;
        draw_panel(card, Color::from_hex("#10191d"), Color::from_hex("#617176"), 3.0);
        draw_multiline_text(def.get("name", key).as_string(), {x, y + 46}, inner, 18, Color::from_hex("#e6e9dc"), 3);
        canvas.draw_string({x, y + 134}, plume::fmt("RANK %d \u2192 %d", rank, rank + 1), 15,
                           Color::from_hex("#dfe970"), plume::TextAlign::LEFT, -1.0f, inner);
        const std::string desc = def.get("desc", "").as_string();
        const FittedDesc fit = fit_card_description(desc, inner);
        draw_multiline_text(desc, {x, y + DESC_TOP}, inner, fit.size, Color::from_hex("#aebbbc"), fit.lines);
        canvas.draw_string({card.position.x, y + card.size.y - 24}, "TAP TO AUTHORIZE", 15, Color::from_hex("#7fd1d8"),
                           plume::TextAlign::CENTER, card.size.x, inner);
    }
}

}  // namespace marrowby
