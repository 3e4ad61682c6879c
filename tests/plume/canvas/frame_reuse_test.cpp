// A software canvas compares each frame's calls with the last frame's and puts back the picture
// their matching start left rather than drawing it again; a frame that repeats the last one draws
// nothing. Every frame must still give the pixels a canvas drawing it afresh gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas_scene.hpp"
#include "plume/canvas_software.hpp"

namespace {

using namespace plume;
using namespace canvas_test;

constexpr int W = 200, H = 120;

TextureRef backdrop() {
    Image img = Image::create(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) img.set_pixel(x, y, Color(x / 199.0, y / 119.0, 0.3, (x + y) % 3 ? 1.0 : 0.6));
    return Texture::create(std::move(img));
}

// One frame: what it draws, as calls numbered from its clear on. Calls from `moved` on are shifted
// by `shift`, so the frame parts from one with another shift there.
struct Frame {
    const char* what;
    int moved = 1 << 20;
    float shift = 0.0f;
    int calls = 600;    // a few batches
    int few_from = -1;  // calls from here, `few` of them, move a little
    int few = 0;
    bool clear_first = true;
    bool read_midway = false;  // the image is read in the middle of the frame
    bool draw_after = false;   // a call lands between this frame and the next
    bool unchanged = false;    // the canvas is expected to draw nothing for it
};

void draw_calls(SoftwareCanvas& c, const Frame& f, const TextureRef& ground, bool reading) {
    if (f.clear_first) c.clear(Color::black());
    c.draw_texture_rect(ground, Rect2(0, 0, W, H));
    for (int i = 0; i < f.calls; ++i) {
        const float s = i >= f.moved ? f.shift : 0.0f, down = i >= f.few_from && i < f.few_from + f.few ? 9.5f : 0.0f;
        const float x = float((i * 37) % 210) - 10.0f + s, y = float((i * 53) % 130) - 10.0f + down;
        const Color tint(((i * 13) % 10) / 9.0, 0.8, ((i * 7) % 10) / 9.0, 0.3 + ((i * 3) % 7) / 10.0);
        if (i % 7 == 0) c.set_transform({x, y}, 0.25f, 1.5f);
        else c.reset_transform();
        const Vector2 at = i % 7 == 0 ? Vector2() : Vector2(x, y);
        switch (i % 6) {
            case 0: c.draw_circle(at, 2.0f + float(i % 11), tint); break;
            case 1: c.draw_line(at, at + Vector2(23, 8), tint, 3.0f); break;
            case 2: c.draw_polyline({at, at + Vector2(9, 14), at + Vector2(18, 2)}, tint, 2.0f, i % 3 == 0); break;
            case 3: c.draw_rect(Rect2(at, {15, 11}), tint, i % 4 != 0, 2.0f); break;
            case 4: c.draw_triangle(at, at + Vector2(16, 3), at + Vector2(5, 14), tint, RED, BLUE); break;
            default: c.draw_string(at, "Kw", 12, tint); break;
        }
        if (reading && f.read_midway && i == f.calls / 2) {
            ASSERT_FALSE(c.image().is_empty());
        }
    }
    c.reset_transform();
}

TEST(FrameReuse, EveryFrameDrawsWhatACanvasDrawingItAfreshDraws) {
    const TextureRef ground = backdrop();
    const std::vector<Frame> frames = {
        {.what = "the first"},
        {.what = "the same again", .unchanged = true},
        {.what = "the same a third time", .unchanged = true},
        {.what = "parting at call 50", .moved = 50, .shift = 3.0f},
        {.what = "parting at call 50 again", .moved = 50, .shift = 4.0f},
        {.what = "parting earlier", .moved = 10, .shift = 5.0f},
        {.what = "parting later, past a batch", .moved = 400, .shift = 6.0f},
        {.what = "the same as the last", .moved = 400, .shift = 6.0f, .unchanged = true},
        {.what = "the same, then a call between frames",
         .moved = 400,
         .shift = 6.0f,
         .draw_after = true,
         .unchanged = true},
        {.what = "the same after that call", .moved = 400, .shift = 6.0f},
        {.what = "shorter", .moved = 400, .shift = 6.0f, .calls = 300},
        {.what = "longer", .moved = 400, .shift = 6.0f, .calls = 700},
        {.what = "read in the middle", .moved = 400, .shift = 6.0f, .calls = 700, .read_midway = true},
        {.what = "the same after the read", .moved = 400, .shift = 6.0f, .calls = 700},
        {.what = "without a clear first", .moved = 400, .shift = 6.0f, .clear_first = false},
        {.what = "the same without a clear", .moved = 400, .shift = 6.0f, .clear_first = false},
        {.what = "a clear again", .moved = 400, .shift = 6.0f},
        {.what = "the same", .moved = 400, .shift = 6.0f, .unchanged = true},
        // Drawn again only in the bands the moved calls touch.
        {.what = "three calls moved", .moved = 400, .shift = 6.0f, .few_from = 100, .few = 3},
        {.what = "three calls moved back", .moved = 400, .shift = 6.0f},
        {.what = "three calls past the kept start moved", .moved = 400, .shift = 6.0f, .few_from = 500, .few = 3},
        {.what = "a line of points moved, its rows not worked out",
         .moved = 400,
         .shift = 6.0f,
         .few_from = 98,
         .few = 3},
        {.what = "forty calls moved", .moved = 400, .shift = 6.0f, .few_from = 100, .few = 40},
        {.what = "the same", .moved = 400, .shift = 6.0f, .few_from = 100, .few = 40, .unchanged = true},
    };
    for (int threads : {1, 4}) {
        SoftwareCanvas reused(W, H), afresh(W, H);
        reused.set_threads(threads);
        afresh.set_threads(threads);
        for (const Frame& f : frames) {
            SCOPED_TRACE(std::string(f.what) + ", " + std::to_string(threads) + " threads");
            reused.begin_frame();
            draw_calls(reused, f, ground, true);
            reused.end_frame();
            EXPECT_EQ(reused.frame_unchanged(), f.unchanged);
            // Read at once, the canvas has nothing held back to compare: it draws every call.
            afresh.begin_frame();
            ASSERT_FALSE(afresh.image().is_empty());
            draw_calls(afresh, f, ground, false);
            afresh.end_frame();
            EXPECT_FALSE(afresh.frame_unchanged());
            EXPECT_EQ(std::memcmp(reused.image().data(), afresh.image().data(), size_t(W * H * 4)), 0);
            if (f.draw_after) {
                reused.draw_rect(Rect2(5, 5, 30, 20), GREEN);
                afresh.draw_rect(Rect2(5, 5, 30, 20), GREEN);
            }
        }
    }
}

}  // namespace
