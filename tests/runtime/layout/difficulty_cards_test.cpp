/*
 * Checks the difficulty cards through a LayoutProbe: labels and accent colours by lookup, then
 * decorations and the padlock by what they leave on a recording canvas. The drawing tests hang
 * that canvas on the runtime's draw_canvas, call one drawing method and read the recorded calls by
 * position, so the order of drawing is part of what is checked. The art tests ask for textures by
 * contract id and look into the cache that sits between the id and the disk.
 */
#include <gtest/gtest.h>

#include "plume/canvas_recording.hpp"
#include "runtime/layout/layout_probe.hpp"

using layout_test::LayoutProbe;
using plume::CanvasOp;
using plume::Color;
using plume::Rect2;

TEST(DifficultyCards, LabelsAndAccentsByIdAndTier) {
    LayoutProbe rt;
    EXPECT_EQ(rt.difficulty_short_label("weenie"), "EASY");
    EXPECT_EQ(rt.difficulty_short_label("mega"), "MEGA DEATH");
    EXPECT_EQ(rt.difficulty_short_label("nightmare_raid"), "NIGHTMARE");
    // With no short label for the id, the result is the id itself in upper case, underscore kept.
    EXPECT_EQ(rt.difficulty_short_label("office_party"), "OFFICE_PARTY");
    EXPECT_EQ(rt.difficulty_card_accent(0), Color::from_hex("#6bbf69"));
    EXPECT_EQ(rt.difficulty_card_accent(5), Color::from_hex("#cf4dff"));
    EXPECT_EQ(rt.difficulty_card_accent(6), Color::from_hex("#ff294f"));
    // A tier below zero takes the same colour as tier 6; it is not clamped to tier 0.
    EXPECT_EQ(rt.difficulty_card_accent(-1), Color::from_hex("#ff294f"));
}

TEST(DifficultyCards, DecorationsGrowWithTierAndDimWhenLocked) {
    LayoutProbe rt;
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    const Rect2 card(87, 134, 350, 424);
    // Clearing first makes each returned list hold one card's calls, so sizes and indexes below
    // count from that card's shadow.
    auto drawn = [&](int64_t tier, bool locked) {
        canvas.clear_calls();
        rt.draw_difficulty_card_fx(card, tier, locked);
        return canvas.calls();
    };

    // Shadow, glow frame, two rules, four rivets with their centres.
    EXPECT_EQ(drawn(1, false).size(), 2u + 2u + 8u);
    // Hatches every 26 from 18 while short of w - 18, inner frame, two rails with their lines, outer frame.
    const size_t hatches = 13;
    // On the 350 wide card the limit is 350 - 18 = 332. The thirteenth hatch starts at 18 + 26 *
    // 12 = 330 and still fits, the next would be at 356. The total is 12 + 13 + 1 + 4 + 1 = 31
    // calls.
    EXPECT_EQ(drawn(6, false).size(), 12u + hatches + 1u + 4u + 1u);

    const auto lit = drawn(6, false);
    const auto dim = drawn(6, true);
    ASSERT_EQ(lit.size(), dim.size());
    const auto& glow = lit[1];
    EXPECT_EQ(glow.rect, card.grow(3));
    EXPECT_FALSE(glow.filled);
    EXPECT_NEAR(glow.color.a, 0.23, 1e-6);
    // Locking multiplies the alpha by 0.48, so the glow falls from 0.23 to about 0.11.
    EXPECT_NEAR(dim[1].color.a, 0.23 * 0.48, 1e-6);
    EXPECT_NEAR(dim.back().color.a, 0.58 * 0.48, 1e-6);
    EXPECT_EQ(dim.back().rect, card.grow(10));
    EXPECT_NEAR(dim[0].color.a, 0.38, 1e-6);  // the shadow is the same on every card

    rt.draw_canvas = nullptr;
    canvas.clear_calls();
    rt.draw_difficulty_card_fx(card, 6, false);  // outside a draw: nothing, no crash
    EXPECT_TRUE(canvas.calls().empty());
}

TEST(DifficultyCards, PadlockAroundItsCentre) {
    LayoutProbe rt;
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_difficulty_lock_icon({640, 300}, Color::from_hex("#d85e5e"));
    const auto& calls = canvas.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, CanvasOp::ARC);
    EXPECT_EQ(calls[0].point_count, 19);  // 18 segments
    EXPECT_EQ(calls[0].points.at(0), plume::Vector2(640, 295));
    EXPECT_EQ(calls[1].rect, Rect2(628, 296, 24, 20));
    EXPECT_EQ(calls[3].rect, Rect2(639, 306, 2, 6));
    EXPECT_EQ(calls[3].color, Color::from_hex("#15191c"));
}

TEST(DifficultyCards, MissingArtIsLookedForOnce) {
    LayoutProbe rt;
    EXPECT_EQ(rt.difficulty_art_texture("no_such_contract"), nullptr);
    ASSERT_TRUE(rt.difficulty_art_cache.contains("no_such_contract"));
    EXPECT_TRUE(rt.difficulty_art_cache.peek("no_such_contract")->is_null());
    // Later asks are answered from the cache, not the disk.
    const auto art = plume::Texture::create(plume::Image::create(2, 2));
    // Replacing the cached null with a real texture tells the two sources apart: a second look at
    // the disk would give null again.
    rt.difficulty_art_cache.put("no_such_contract", plume::Variant(art));
    EXPECT_EQ(rt.difficulty_art_texture("no_such_contract"), art);
    EXPECT_EQ(rt.difficulty_art_texture("../../secret"), nullptr);
}

// The forge paints a picture for every contract, sized to the card's art box.
TEST(DifficultyCards, EveryDifficultyHasItsArt) {
    LayoutProbe rt;
    // Without this an empty table would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_FALSE(rt.difficulty_defs.empty());
    for (const plume::Variant& row : rt.difficulty_defs) {
        const std::string id = row.dict().get("id", "").as_string();
        const plume::TextureRef art = rt.difficulty_art_texture(id);
        ASSERT_NE(art, nullptr) << id;
        EXPECT_EQ(art->size(), plume::Vector2(326, 150)) << id;
    }
}
