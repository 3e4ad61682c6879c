// The officer screens as a player reaches them: from the menu into the depot's officer list, a
// purchase through the dialog, then the new officer's loadout, prestige and training screens,
// each drawn by the real program on the recording canvas.
#include <gtest/gtest.h>

#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using plume::Variant;

plume::Vector2 centre(const Variant& rect) { return rect.as_rect2().get_center(); }

TEST(OfficerScreensPlayed, BuyAnOfficerFromTheDepotAndOpenItsScreens) {
    plume::LogCapture quiet;
    Harness h;
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    rt.save_data.set("credits", 1000);
    auto tap = [&](const Variant& rect) {
        h.click(centre(rect));
        h.step(2);
    };
    auto drawn = [&](const std::string& text) { return h.recording_canvas().has_text(text); };

    for (const Variant& b : rt.menu_button_rects())
        if (b.as_dictionary().get("action", "").as_string() == "depot") tap(b.as_dictionary().get("rect"));
    ASSERT_EQ(rt.screen, "depot");
    tap(rt.depot_rects()[2]);
    ASSERT_EQ(rt.screen, "officers");
    EXPECT_TRUE(drawn("CUSTOMIZE LOADOUT"));  // the company officer, selected from the start
    EXPECT_TRUE(drawn("BUY // 450 CREDITS"));

    // The mall officer's card opens the dialog; a tap beside its buttons does nothing.
    tap(rt.uniform_rects()[1]);
    EXPECT_TRUE(drawn("CONFIRM OFFICER PURCHASE"));
    EXPECT_TRUE(drawn("COST // 450 CREDITS"));
    h.click({640, 690});
    h.step(2);
    EXPECT_EQ(rt.screen, "officers");
    EXPECT_EQ(rt.pending_officer_purchase_index, 1);
    EXPECT_TRUE(drawn("CONFIRM OFFICER PURCHASE"));
    tap(rt.officer_purchase_confirm_rects().get("confirm"));
    ASSERT_EQ(rt.screen, "officer_customize");
    EXPECT_TRUE(drawn("MALL OFFICER MASON"));
    EXPECT_TRUE(drawn("SHIFT CREDITS: 550    //    EMPLOYEE APPRECIATION POINTS: 0"));
    EXPECT_TRUE(drawn("PRESTIGE 0 / 5"));

    tap(rt.officer_customize_nav_rects().get("prestige"));
    ASSERT_EQ(rt.screen, "officer_prestige");
    EXPECT_TRUE(drawn("PRESTIGE // 5000 CREDITS"));
    EXPECT_TRUE(drawn("LOCKED // PRESTIGE 1"));
    tap(Variant(rt.back_rect()));
    ASSERT_EQ(rt.screen, "officer_customize");

    tap(rt.officer_customize_nav_rects().get("training"));
    ASSERT_EQ(rt.screen, "training");
    EXPECT_TRUE(drawn("ACTIVE SKILLS // 0 / 4"));
    EXPECT_TRUE(drawn("UNLOCK 180"));
    tap(rt.training_skill_action_rects(rt.training_skill_card_rects()[0].as_rect2()).get("train"));
    EXPECT_TRUE(drawn("ACTIVE SKILLS // 1 / 4"));
    EXPECT_TRUE(drawn("UNEQUIP"));
}

}  // namespace
