// The draw callback and the achievement popup, through the real frame loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;

// Checks when the draw callback may draw and how the achievement popup moves and fades. The boot
// log test steps the real frame loop, while the others call _draw or draw_achievement_popup
// directly on a canvas of their own. The popup needs an id defined in achievements and time left
// on its timer; first_day supplies that one definition, and all three must be set before the draw.
Dictionary first_day() {
    Dictionary def;
    def.set("name", "FIRST DAY");
    def.set("desc", "Finish a shift.");
    Dictionary all;
    all.set("first_day", def);
    return all;
}

TEST(FrameDispatch, ReadyIsReportedOnceAtTheFirstDrawnFrame) {
    RenderBench b;
    // Steps five frames, so a report repeated on later frames would push the count above one.
    b.harness.step(5);
    int ready = 0;
    for (const std::string& line : b.harness.boot_log_lines()) ready += line == "FIRST GAME FRAME COMPLETED";
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(b.probe().runtime_first_frame_ready);
}

TEST(FrameDispatch, NothingIsDrawnBeforeTheLocalBootCompletes) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    // The popup below is given everything it needs, so only this flag can keep the canvas empty.
    b.probe().runtime_local_boot_complete = false;
    b.probe().achievement_popup_id = "first_day";
    b.probe().achievement_popup_timer = 2.0;
    b.probe().achievements = first_day();
    b.on(canvas, [](RenderProbe& r) { r._draw(); });
    EXPECT_EQ(canvas.calls().size(), 1u);  // the test's own clear
}

TEST(FrameDispatch, AnUnknownScreenShowsOnlyThePopup) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    RenderProbe& r = b.probe();
    r.screen = "no_such_screen";
    r.achievements = first_day();
    r.achievement_popup_id = "first_day";
    r.achievement_popup_timer = 2.0;
    b.on(canvas, [](RenderProbe& p) { p._draw(); });
    // Comparing the whole list also fixes the order of the texts and rules out anything from a
    // screen.
    EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"ACHIEVEMENT UNLOCKED", "FIRST DAY", "Finish a shift."}));
    EXPECT_EQ(rects(canvas).size(), 1u);
}

TEST(AchievementPopup, SlidesInFromTheRightAndFadesOut) {
    struct Case {
        double timer;
        float x;
        float alpha;
    };
    // The timer counts down. From 4.0 to 3.75 the panel slides 385 units, from just past the right
    // edge to x = 900; halfway, at 3.875, it is at 900 + 192.5 = 1092.5. Over the last 0.45 it
    // fades in place, so 0.225 leaves half of 0.92.
    for (const Case& c : {Case{4.0, 1285.0f, 0.92f}, Case{3.75, 900.0f, 0.92f}, Case{3.875, 1092.5f, 0.92f},
                          Case{0.45, 900.0f, 0.92f}, Case{0.225, 900.0f, 0.46f}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        b.probe().achievements = first_day();
        b.probe().achievement_popup_id = "first_day";
        b.probe().achievement_popup_timer = c.timer;
        b.on(canvas, [](RenderProbe& p) { p.draw_achievement_popup(); });
        const auto fills = rects(canvas);
        ASSERT_EQ(fills.size(), 1u) << c.timer;
        EXPECT_FLOAT_EQ(fills[0]->rect.position.x, c.x) << c.timer;
        EXPECT_FLOAT_EQ(fills[0]->rect.position.y, 120.0f);
        EXPECT_NEAR(fills[0]->color.a, c.alpha, 1e-4) << c.timer;
        const CanvasCall* name = canvas.find_text("FIRST DAY");
        ASSERT_NE(name, nullptr);
        // The text must travel with the panel, so its offset of 76 holds during the slide too.
        EXPECT_FLOAT_EQ(name->global_text_origin().x, c.x + 76.0f);
        EXPECT_FLOAT_EQ(name->max_width, 255.0f);
    }
}

TEST(AchievementPopup, AnIdWithoutDefinitionOrTimeDrawsNothing) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    b.probe().achievement_popup_id = "unknown";
    b.probe().achievement_popup_timer = 3.0;
    b.on(canvas, [](RenderProbe& p) { p.draw_achievement_popup(); });
    EXPECT_TRUE(canvas.texts().empty());
    // Now the id has its definition, and only the timer at zero holds the popup back.
    b.probe().achievements = first_day();
    b.probe().achievement_popup_id = "first_day";
    b.probe().achievement_popup_timer = 0.0;
    b.on(canvas, [](RenderProbe& p) { p.draw_achievement_popup(); });
    EXPECT_TRUE(canvas.texts().empty());
}

}  // namespace
}  // namespace render_test
