// Clocking in from the menu to a running shift, tapped where each control is laid out.
#include <gtest/gtest.h>

#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using plume::Variant;

// Reads one laid-out control as a Rect2 and gives its middle, the point where each tap of this
// test lands.
plume::Vector2 centre(const Variant& rect) { return rect.as_rect2().get_center(); }

TEST(ClockInFlow, SinglePlayerStandardFromMenuToShift) {
    plume::LogCapture quiet;
    Harness h;
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    ASSERT_EQ(rt.screen, "menu");
    for (const Variant& b : rt.menu_button_rects())
        if (b.as_dictionary().get("action", "").as_string() == "play") h.click(centre(b.as_dictionary().get("rect")));
    // A tap is followed by one frame before the screen is read, so the next layout is asked for on
    // the new screen.
    h.step();
    ASSERT_EQ(rt.screen, "player_mode_select");
    h.click(centre(rt.player_mode_rects()[0]));
    h.step();
    ASSERT_EQ(rt.screen, "mode_select");
    size_t standard = 0;
    // The index found in game_mode_defs is used again on mode_rects, so the two lists must share
    // one order. If no mode has this id the loop ends at size(), and the assertion stops the test
    // before that index is used.
    while (standard < rt.game_mode_defs.size() &&
           rt.game_mode_defs[standard].as_dictionary().get("id", "").as_string() != "standard")
        ++standard;
    ASSERT_LT(standard, rt.game_mode_defs.size());
    h.click(centre(rt.mode_rects()[standard]));
    h.step();
    ASSERT_EQ(rt.screen, "map_select");
    EXPECT_EQ(rt.selected_game_mode, "standard");
    // The id is read before the tap, while the map list is still showing, and compared with
    // selected_map afterwards.
    const std::string first_map = rt.get_visible_map_select_defs()[0].as_dictionary().get("id", "").as_string();
    h.click(centre(rt.map_select_rects()[0]));
    h.step();
    ASSERT_EQ(rt.screen, "difficulty_select");
    EXPECT_EQ(rt.selected_map, first_map);
    h.click(centre(rt.difficulty_rects()[0]));
    h.step();
    ASSERT_EQ(rt.screen, "officer_select");
    h.click(centre(Variant(rt.start_shift_rect())));
    h.step();
    EXPECT_EQ(rt.screen, "game");
}

}  // namespace
