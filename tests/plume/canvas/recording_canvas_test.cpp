/*
 * Checks a canvas that stores draw calls instead of painting them, and the function that cuts
 * polygons into triangles. The canvas tests issue draws, read them back through calls() or the
 * find functions, and compare the stored fields with values worked out by hand. Those functions
 * hand out pointers to entries of the stored list, so a call can be identified by its address or
 * turned back into its position. The triangulation test uses no canvas and compares summed areas.
 */
#include <gtest/gtest.h>

#include "canvas_scene.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/text.hpp"

namespace {

using namespace plume;
using namespace canvas_test;

// Positions 1, 14, 18 and 19 used below count from zero in the list `want`. A draw added to or
// removed from the shared scene shifts the ones after it, so both the list and those numbers have
// to follow.
TEST(RecordingCanvas, KeepsEveryCallInOrderWithItsTransformAndLayer) {
    RecordingCanvas c;
    draw_scene(c);
    const std::vector<CanvasCall>& calls = c.calls();
    std::vector<CanvasOp> issued;
    for (const CanvasCall& k : calls) issued.push_back(k.op);
    const std::vector<CanvasOp> want = {CanvasOp::CLEAR,        CanvasOp::RECT,
                                        CanvasOp::RECT,         CanvasOp::RECT,
                                        CanvasOp::LINE,         CanvasOp::POLYLINE,
                                        CanvasOp::POLYLINE,     CanvasOp::ARC,
                                        CanvasOp::CIRCLE,       CanvasOp::POLYGON,
                                        CanvasOp::TRIANGLE,     CanvasOp::TEXTURE_RECT,
                                        CanvasOp::TEXTURE_RECT, CanvasOp::TEXTURE_RECT_REGION,
                                        CanvasOp::TEXT,         CanvasOp::TEXT,
                                        CanvasOp::TEXT,         CanvasOp::TEXT,
                                        CanvasOp::RECT,         CanvasOp::TEXTURE_RECT,
                                        CanvasOp::RECT};
    EXPECT_EQ(issued, want);

    // The overlay rect was issued second but is composited last.
    EXPECT_EQ(calls[1].layer, CanvasLayer::OVERLAY);
    // The entries point into `calls` itself, which is why the last one can be compared with the
    // address of calls[1].
    const auto order = c.draw_order();
    ASSERT_EQ(order.size(), calls.size());
    EXPECT_EQ(order.back(), &calls[1]);
    EXPECT_EQ(order.front()->op, CanvasOp::CLEAR);

    EXPECT_EQ(c.texts(), (std::vector<std::string>{"Plume", "MID", "A long line that gets squeezed", "ROT"}));

    const CanvasCall* rot = c.find_text("ROT");
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(rot->transform, (CanvasTransform{{1000, 550}, float(PI / 2), 1.0f}));
    // The local point (10, 0) turned by a quarter becomes (0, 10), and adding the origin (1000,
    // 550) gives (1000, 560). The tolerance is there because float(PI / 2) is not an exact quarter
    // turn.
    EXPECT_TRUE(rot->global(Vector2(10, 0)).is_equal_approx({1000, 560}, 1e-3f));

    const CanvasCall& diamond = calls[18];
    // The rectangle stays in local coordinates, centred on the origin. The turn is kept apart in
    // the transform and is not worked into the corners.
    EXPECT_EQ(diamond.rect, Rect2(-20, -20, 40, 40));
    EXPECT_FLOAT_EQ(diamond.transform.rotation, float(PI / 4));
    const CanvasCall& scaled = calls[19];
    EXPECT_TRUE(scaled.global(scaled.rect.end()).is_equal_approx({140, 640}));
    // reset_transform() applies to what follows.
    EXPECT_TRUE(calls.back().transform.is_identity());
    EXPECT_EQ(calls.back().layer, CanvasLayer::NORMAL);

    const CanvasCall* plume = c.find_text("Plume");
    ASSERT_NE(plume, nullptr);
    EXPECT_EQ(plume->font_size, 40);
    EXPECT_EQ(plume->color, Color::white());
    EXPECT_EQ(plume->text_origin, Vector2(760, 400));
    EXPECT_EQ(c.find_texts_containing("long").size(), 1u);
    // The index counts every kind of call, not texts alone: fourteen other calls precede the first
    // text.
    EXPECT_EQ(c.index_of(plume), 14);
    EXPECT_EQ(c.find(CanvasOp::TEXT).size(), 4u);
}

// Three results are kept apart: font_size is the requested size brought into range, text_draw_size
// is the size picked to meet the width limit, and text_scale is what still has to be squeezed at
// that size. In these calls 300 is the width to align within, while the argument after it limits
// the text's width.
TEST(RecordingCanvas, ResolvesTextPlacement) {
    RecordingCanvas c;
    c.begin_frame();
    c.draw_string({100, 50}, "centred", 18, Color::white(), TextAlign::CENTER, 300.0f);
    c.draw_string({100, 80}, "right", 18, Color::white(), TextAlign::RIGHT, 300.0f);
    c.draw_string({100, 110}, "squeezed into a small box", 18, Color::white(), TextAlign::LEFT, -1.0f, 40.0f);
    c.draw_string({100, 140}, "fits", 18, Color::white(), TextAlign::LEFT, -1.0f, 1000.0f);
    c.draw_string({100, 170}, "huge", 400, Color::white());
    c.draw_string({100, 260}, "shrunk to fit", 30, Color::white(), TextAlign::LEFT, -1.0f, 120.0f);
    c.draw_string({100, 200}, "tiny", -3, Color::white());
    c.draw_string({100, 230}, "", 18, Color::white());
    c.end_frame();

    const CanvasCall* centred = c.find_text("centred");
    ASSERT_NE(centred, nullptr);
    const float cw = string_size("centred", 18).x;
    // Were the measured width zero, the centring check below would pass without proving that the
    // text's width is taken into account.
    EXPECT_GT(cw, 0.0f);
    // The spare room is split evenly: a text 100 wide in a box of 300 would start at 100 + 200 / 2
    // = 200.
    EXPECT_FLOAT_EQ(centred->text_origin.x, 100 + (300 - cw) / 2);
    EXPECT_FLOAT_EQ(centred->text_origin.y, 50);

    const CanvasCall* right = c.find_text("right");
    ASSERT_NE(right, nullptr);
    // The box runs from 100 to 400, so the text has to end at 400 whatever width the font gives
    // it.
    EXPECT_FLOAT_EQ(right->text_origin.x + right->text_width, 400);

    const CanvasCall* squeezed = c.find_text("squeezed into a small box");
    ASSERT_NE(squeezed, nullptr);
    // Too wide even at the smallest size: size 6, then scaled to exactly the width.
    EXPECT_EQ(squeezed->text_draw_size, MIN_FONT_SIZE);
    EXPECT_LT(squeezed->text_scale, 1.0f);
    // text_width is measured before scaling. A text 80 wide at the smallest size would get a scale
    // of 0.5 to come down to 40.
    EXPECT_NEAR(squeezed->text_width * squeezed->text_scale, 40.0f, 1e-3f);
    // A limit with room to spare must not enlarge the text to fill it.
    EXPECT_EQ(c.find_text("fits")->text_draw_size, 18);
    EXPECT_FLOAT_EQ(c.find_text("fits")->text_scale, 1.0f);

    // A smaller size fits: the largest such size is drawn, unscaled.
    const CanvasCall* shrunk = c.find_text("shrunk to fit");
    ASSERT_NE(shrunk, nullptr);
    EXPECT_LT(shrunk->text_draw_size, 30);
    EXPECT_FLOAT_EQ(shrunk->text_scale, 1.0f);
    EXPECT_LE(shrunk->text_width, 120.0f);
    // One size larger must overflow. Without this check, any needlessly small size would pass too.
    EXPECT_GT(string_size("shrunk to fit", shrunk->text_draw_size + 1).x, 120.0f);

    // Requests of 400 and -3 lie outside the allowed range and end up at its two ends instead of
    // being dropped.
    EXPECT_EQ(c.find_text("huge")->font_size, MAX_FONT_SIZE);
    EXPECT_EQ(c.find_text("tiny")->font_size, MIN_FONT_SIZE);
    EXPECT_EQ(c.find(CanvasOp::TEXT).size(), 7u);  // the empty text draws nothing
}

// Ten draws go in and three are recorded: the rectangle with negative size, the outline of width 0
// and the clipped texture region. The positions checked below follow from the other seven leaving
// no entry at all.
TEST(RecordingCanvas, NormalisesArgumentsAndSkipsNothingToDraw) {
    RecordingCanvas c;
    const TextureRef tex = quadrant_texture();
    c.begin_frame();
    c.draw_texture_rect(nullptr, Rect2(0, 0, 10, 10));                        // no picture
    c.draw_texture_rect(tex, Rect2(0, 0, 0, 10));                             // no area
    c.draw_rect(Rect2(10, 10, -5, -5), RED);                                  // negative size normalised
    c.draw_rect(Rect2(0, 0, 10, 10), RED, false, 0.0f);                       // width 0 draws 1 wide
    c.draw_line({0, 0}, {NAN, 1}, RED);                                       // not finite
    c.draw_polyline({{0, 0}}, RED);                                           // one point
    c.draw_arc({0, 0}, 10, 0, 1, 1, RED);                                     // one point
    c.draw_circle({0, 0}, 0, RED);                                            // no radius
    c.draw_colored_polygon({{0, 0}, {1, 1}}, RED);                            // two points
    c.draw_texture_rect_region(tex, Rect2(0, 0, 40, 40), Rect2(2, 2, 4, 4));  // half outside the picture
    c.end_frame();
    ASSERT_EQ(c.calls().size(), 3u);
    // From corner (10, 10), a size of -5 reaches back to (5, 5). The same area is stored with its
    // top left corner first and a positive size.
    EXPECT_EQ(c.calls()[0].rect, Rect2(5, 5, 5, 5));
    EXPECT_FLOAT_EQ(c.calls()[1].width, 1.0f);
    // The part from 2 to 6 is cut to 2 to 4 on each axis. Half of it remains, so the target
    // shrinks from 40 to 20 and the picture keeps its scale of 10 units per texel.
    EXPECT_EQ(c.calls()[2].source, Rect2(2, 2, 2, 2));
    EXPECT_EQ(c.calls()[2].rect, Rect2(0, 0, 20, 20));
    EXPECT_EQ(c.calls()[2].texture, tex);
}

TEST(RecordingCanvas, EachFrameStartsAfresh) {
    RecordingCanvas c;
    c.begin_frame();
    // The transform and the overlay layer are left set when this frame ends, so the second frame
    // shows whether begin_frame() puts both back.
    c.set_transform({5, 5}, 1.0f, 2.0f);
    c.begin_overlay();
    c.draw_circle({0, 0}, 3, RED);
    c.end_frame();
    EXPECT_EQ(c.calls().size(), 1u);

    c.begin_frame();
    c.draw_circle({0, 0}, 3, RED);
    c.end_frame();
    ASSERT_EQ(c.calls().size(), 1u);
    EXPECT_TRUE(c.calls()[0].transform.is_identity());
    EXPECT_EQ(c.calls()[0].layer, CanvasLayer::NORMAL);
    // The frame counters run on across frames, while the list of calls starts empty in each.
    EXPECT_EQ(c.frames_begun(), 2);
    EXPECT_EQ(c.frames_ended(), 2);
}

// The calls are written out when read: a read in the middle of a frame sees what came before it, and
// the next read adds what came after, each call with its own points, colours and text.
TEST(RecordingCanvas, ReadsInTheMiddleOfAFrameKeepUpWithLaterCalls) {
    RecordingCanvas c;
    c.begin_frame();
    c.draw_line({1, 2}, {3, 4}, RED, 2.0f);
    c.draw_string({5, 6}, "first", 12, GREEN);
    ASSERT_EQ(c.calls().size(), 2u);
    EXPECT_EQ(c.calls()[1].text, "first");
    c.draw_triangle({0, 0}, {8, 0}, {0, 8}, RED, GREEN, BLUE);
    c.draw_polyline({{1, 1}, {2, 2}, {3, 1}}, BLUE, 1.0f, true);
    c.draw_string({7, 8}, "second", 14, RED);
    // The count is asked for before the next read, so it has to include the three draws made since
    // the last one.
    EXPECT_EQ(c.call_count(), 5u);
    const std::vector<CanvasCall>& calls = c.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].points, (std::vector<Vector2>{{1, 2}, {3, 4}}));
    // A text stores its position as its single point, just as the line above stores its two ends.
    EXPECT_EQ(calls[1].points, (std::vector<Vector2>{{5, 6}}));
    EXPECT_EQ(calls[2].points, (std::vector<Vector2>{{0, 0}, {8, 0}, {0, 8}}));
    EXPECT_EQ(calls[2].colors, (std::vector<Color>{RED, GREEN, BLUE}));
    // Closing is kept as a flag; the first point is not repeated at the end.
    EXPECT_EQ(calls[3].points.size(), 3u);
    EXPECT_TRUE(calls[3].closed);
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(c.index_of(c.find_text("second")), 4);
    // Clearing in the middle of a frame drops the calls but leaves the canvas usable. The circle
    // that follows must get its own centre, not a point left over from an earlier call.
    c.clear_calls();
    EXPECT_TRUE(c.calls().empty());
    c.draw_circle({1, 1}, 2, RED);
    ASSERT_EQ(c.calls().size(), 1u);
    EXPECT_EQ(c.calls()[0].points, (std::vector<Vector2>{{1, 1}}));
    c.end_frame();
}

TEST(Triangulation, CoversConcaveAndEitherWinding) {
    // Adds up the areas of the triangles named by each three indexes. Taking the absolute value
    // makes the winding irrelevant; a missing triangle lowers the sum and an overlapping one
    // raises it. An empty index list gives 0.
    auto area = [](const std::vector<Vector2>& p, const std::vector<int>& idx) {
        double a = 0;
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            a += std::fabs((p[idx[i + 1]] - p[idx[i]]).cross(p[idx[i + 2]] - p[idx[i]])) / 2.0;
        return a;
    };
    std::vector<Vector2> u = u_polygon();
    // The outer box of 140 by 160 less the notch of 60 by 120: 22400 - 7200 = 15200.
    const double u_area = 140.0 * 160 - 60.0 * 120;
    EXPECT_NEAR(area(u, triangulate_polygon(u)), u_area, 1e-3);
    std::reverse(u.begin(), u.end());
    EXPECT_NEAR(area(u, triangulate_polygon(u)), u_area, 1e-3);
    // A simple polygon of n corners splits into n - 2 triangles of three indexes each, so four
    // corners would give 6 indexes.
    EXPECT_EQ(triangulate_polygon(u).size(), (u.size() - 2) * 3);

    // A closing duplicate and a collinear point change nothing.
    const std::vector<Vector2> sq = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_NEAR(area(sq, triangulate_polygon(sq)), 100.0, 1e-6);
    // Points on one line and fewer than three points enclose no area, and both give an empty list.
    EXPECT_TRUE(triangulate_polygon({{0, 0}, {1, 1}, {2, 2}}).empty());
    EXPECT_TRUE(triangulate_polygon({{0, 0}, {1, 1}}).empty());
}

}  // namespace
