// The shared drawing primitives and floaters (defined a layer above the render layer).
#include <gtest/gtest.h>

#include "render_probe.hpp"

namespace render_test {
namespace {

using Lines = std::vector<std::string>;

// The wrapping estimates a line's capacity from the width and the font size, without measuring the
// glyphs.
TEST(WordWrap, CountsCharactersAtTheFontsAverageAdvance) {
    struct Case {
        std::string text;
        double width;
        int64_t size;
        int64_t max_lines;
        Lines lines;
    };
    // At size 18 a width of 100 holds 9 characters; a width of 30 would hold two or three, so the
    // minimum of 8 applies. A word longer than the line stays whole on its own line, and text
    // beyond max_lines is dropped. The accented case is 9 characters but 17 bytes, so it stays on
    // one line only when characters are counted.
    const std::vector<Case> cases = {
        {"aaaa bbbb cccc", 100, 18, 99, {"aaaa bbbb", "cccc"}},    // 9 characters a line
        {"aaaa bbbb cccc", 30, 18, 99, {"aaaa", "bbbb", "cccc"}},  // never below 8
        {"aaaa bbbbbbbbbbbbbbbbbbbb cc", 100, 18, 99, {"aaaa", "bbbbbbbbbbbbbbbbbbbb", "cc"}},
        {"one two three four five six", 100, 18, 2, {"one two", "three"}},
        {"a  b", 100, 18, 99, {"a  b"}},  // two blanks: an empty word
        {"", 100, 18, 99, {}},
        {"\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9",
         100,
         18,
         99,
         {"\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marrowby::RuntimeStory::wrap_text_lines(c.text, c.width, c.size, c.max_lines), c.lines) << c.text;
}

TEST(WordWrap, LinesStepByTheSizePlusSevenAndFitTheirWidth) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    const std::string prose = "The last patrol boss secured a return point and the shift goes on until morning.";
    b.on(canvas, [&](RenderProbe& r) { r.draw_multiline_text(prose, {100, 200}, 300, 16, Color(1, 1, 1)); });
    const auto texts = canvas.find(CanvasOp::TEXT);
    // Three lines give two steps to check, and the assertion keeps the loop from passing on an
    // empty list.
    ASSERT_GE(texts.size(), 3u);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Size 16 plus 7 gives baselines at 200, 223 and 246.
        EXPECT_FLOAT_EQ(texts[i]->global_text_origin().y, 200.0f + 23.0f * float(i));
        // Ordinary prose fits at its own size: the character count does not undercount the font.
        EXPECT_EQ(texts[i]->text_draw_size, 16) << texts[i]->text;
        EXPECT_LE(texts[i]->text_width, 300.0f);
    }
}

TEST(FormatDuration, MinutesAndTwoDigitSeconds) {
    RenderBench b;
    // Seconds are cut off, not rounded, so 59.9 stays at 0:59. Minutes do not roll over into
    // hours: 3600 seconds read 60:00.
    for (const auto& [seconds, text] :
         {std::pair{0.0, "0:00"}, std::pair{59.9, "0:59"}, std::pair{61.0, "1:01"}, std::pair{3600.0, "60:00"}})
        EXPECT_EQ(b.probe().format_duration(seconds), text);
}

// The center flag decides how the floater is drawn: as a panel in the stack of notices, or as
// plain text at its position that fades with life / max_life.
Dictionary floater(const std::string& text, bool center, double life = 1.0, double max_life = 1.0) {
    Dictionary f;
    f.set("text", text);
    f.set("pos", Vector2(400, 300));
    f.set("color", Color(0.2, 0.8, 0.4, 1.0));
    f.set("life", life);
    f.set("max_life", max_life);
    f.set("center", center);
    return f;
}

TEST(Floaters, TheNewestFourCentredPanelsOldestOnTop) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    RenderProbe& r = b.probe();
    for (int i = 0; i < 6; ++i) r.RuntimeState::floaters.push_back(floater("NOTICE " + std::to_string(i), true));
    r.RuntimeState::floaters.push_back(floater("+9", false, 0.4, 0.8));
    b.on(canvas, [](RenderProbe& p) { p.draw_floaters(); });
    // Six notices were pushed, so 0 and 1 drop out. The plain floater was pushed last but is drawn
    // first, which puts the panels above it.
    EXPECT_EQ(canvas.texts(), (Lines{"+9", "NOTICE 2", "NOTICE 3", "NOTICE 4", "NOTICE 5"}));
    const auto world = canvas.find_text("+9");
    // Half of its life is left (0.4 of 0.8), so the alpha is 0.5.
    EXPECT_NEAR(world->color.a, 0.5, 1e-6);
    EXPECT_FLOAT_EQ(world->global_text_origin().y, 300.0f);
    const auto panels = rects(canvas);
    ASSERT_EQ(panels.size(), 4u);
    // The panels are 40 high and 46 apart, which leaves a gap of 6. They are centred on the
    // canvas: 255 + 770 / 2 = 640.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(panels[k]->rect, Rect2(255, 112 + 46 * float(k), 770, 40));
    // A panel's text has a fixed colour and ignores the floater's own.
    EXPECT_EQ(canvas.find_text("NOTICE 2")->color, Color(0.94, 0.96, 0.92, 1.0));
}

TEST(Buttons, LooksDifferOnlyInColour) {
    RenderBench b;
    plume::RecordingCanvas normal, primary;
    const Rect2 r(100, 100, 300, 50);
    b.on(normal, [&](RenderProbe& p) { p.draw_button(r, "CLOCK IN", false, 20); });
    b.on(primary, [&](RenderProbe& p) { p.draw_button(r, "CLOCK IN", true, 20); });
    const CanvasCall* a = normal.find_text("CLOCK IN");
    const CanvasCall* c = primary.find_text("CLOCK IN");
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a->global_text_origin(), c->global_text_origin());
    // The baseline is the middle of the button plus 0.34 of the font size: 100 + 25 + 6.8 = 131.8.
    EXPECT_FLOAT_EQ(a->global_text_origin().y, 100 + 25 + 20 * 0.34f);
    EXPECT_EQ(rects(primary)[0]->color, Color::from_hex("#dce66f"));
    EXPECT_EQ(rects(normal)[0]->color, Color::from_hex("#29373b"));
}

TEST(PrimitivePixels, PanelAndButtonsMatchTheirReferences) {
    RenderBench b;
    plume::SoftwareCanvas canvas;
    b.on(canvas, [](RenderProbe& p) {
        p.draw_panel(Rect2(10, 10, 220, 90), Color(0.025, 0.04, 0.045, 0.92), Color::from_hex("#53646a"));
        p.draw_button(Rect2(250, 10, 200, 44), "CLOCK IN", true);
        p.draw_button(Rect2(250, 60, 200, 44), "< BACK", false, 16);
        p.draw_oval({120, 55}, {60, 20}, Color(1.0, 0.91, 0.72, 0.3));
    });
    // Zero means that every pixel is equal. A missing reference gives -1 and fails too, so a new
    // drawing needs its reference file first.
    EXPECT_EQ(differing_pixels(crop(canvas.image(), Rect2(0, 0, 470, 114)), "panel_and_buttons"), 0);
}

}  // namespace
}  // namespace render_test
