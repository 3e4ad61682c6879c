// The action button and the lockbox close-up as drawn: in the rectangles the input tests, with
// their texts fitted, and nothing under an open overlay.
#include <gtest/gtest.h>

#include "plume/canvas_recording.hpp"
#include "runtime/accordium/site_probe.hpp"

namespace {

using accordium_test::SiteFixture;
using plume::CanvasCall;
using plume::Rect2;
using plume::Vector2;

// Draws into a recording canvas and checks the recorded calls, so no window is needed. SetUp
// builds the level and points rt at the canvas; a test then puts the runtime in a state, calls a
// draw method and looks for texts and filled rectangles. The rectangles compared come from the
// runtime's own getters, so a button drawn away from the place its getter reports fails.
class action_drawing : public SiteFixture {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        rt.init_accordium_level();
        rt.draw_canvas = &canvas;
    }
    // A filled rectangle drawn exactly at r.
    bool drawn_at(Rect2 r) {
        // An outline at the same place does not count: the call must be filled, so a button that
        // lost its background gives false.
        for (const CanvasCall* c : canvas.find(plume::CanvasOp::RECT))
            if (c->filled && c->rect == r) return true;
        return false;
    }
    plume::RecordingCanvas canvas;
};

TEST_F(action_drawing, TheButtonShowsTheLabelInItsRectangleOnlyWithoutAnOverlay) {
    stand("accordium_front", rt.accordium_lockbox_position());
    rt.draw_accordium_action();
    ASSERT_TRUE(canvas.has_text("OPEN LOCKBOX"));
    EXPECT_TRUE(drawn_at(rt.accordium_action_rect()));
    // Without the clear, the label from the first draw would still be in the recording and the
    // empty check could not pass.
    canvas.clear_calls();
    rt.accordium_overlay = "lockbox";
    rt.draw_accordium_action();
    EXPECT_TRUE(canvas.calls().empty());
}

TEST_F(action_drawing, TheLockboxShowsItsWheelsStatusAndButtonsWhereTheyAreTapped) {
    rt.accordium_overlay = "lockbox";
    rt.accordium_overlay_status = "SHIFT NOTE COMBINATION IS ALREADY DIALED IN.";
    rt.state()["lockbox_kicks"] = int64_t(2);
    rt.draw_accordium_overlay();
    EXPECT_TRUE(canvas.has_text("ACCORDIUM KEY LOCKBOX // CLOSE POV"));
    EXPECT_TRUE(canvas.has_text("PROPERTY ACCESS"));
    EXPECT_TRUE(canvas.has_text("SHIFT NOTE COMBINATION IS ALREADY DIALED IN."));
    EXPECT_TRUE(canvas.has_text("ENTER COMBINATION"));
    EXPECT_TRUE(canvas.has_text("KICK LOCKBOX  (2/3)"));
    EXPECT_TRUE(drawn_at(rt.accordium_overlay_primary_rect()));
    EXPECT_TRUE(drawn_at(rt.accordium_overlay_secondary_rect()));
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(drawn_at(rt.accordium_lockbox_plus_rect(i))) << i;
        EXPECT_TRUE(drawn_at(rt.accordium_lockbox_minus_rect(i))) << i;
        // The digits are read back from the state, so the test holds for whatever combination the
        // level set.
        const int64_t digit = rt.state().get("lockbox_digits").as_array()[size_t(i)].as_int();
        EXPECT_TRUE(canvas.has_text(std::to_string(digit))) << i;
    }
    // Every text fits the screen without being squeezed below its asked size.
    for (const CanvasCall* c : canvas.find(plume::CanvasOp::TEXT)) {
        EXPECT_GE(c->global_text_origin().x, 0.0f) << c->text;
        // The right edge uses the width after scaling: a text 400 wide at scale 2 starting at x
        // 480 ends at 1280 and just passes.
        EXPECT_LE(c->global_text_origin().x + c->text_width * c->text_scale, 1280.0f) << c->text;
    }
    canvas.clear_calls();
    rt.state()["lockbox_resolved"] = true;
    rt.state()["keycard_present"] = true;
    rt.draw_accordium_overlay();
    EXPECT_TRUE(canvas.has_text("CLOSE LOCKBOX"));
    EXPECT_FALSE(canvas.has_text("ENTER COMBINATION"));
}

}  // namespace
