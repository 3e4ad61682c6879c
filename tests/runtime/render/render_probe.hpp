#pragma once
// A runtime whose neighbours of the drawing are fakes: the achievement rows, the hour, the melee
// reach and facing, the layout rectangles and the special sprites (noted by id) come from knobs.
// Drawing runs on a canvas the test owns, outside the frame loop, after a real boot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/files.hpp"
#include "plume/image.hpp"
#include "runtime/runtime.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"

namespace render_test {

using plume::CanvasCall;
using plume::CanvasOp;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

class RenderProbe : public marrowby::probe::RecordingRuntime {
public:
    Dictionary achievements;  // id -> definition
    double hour = 12.0;
    double melee_range = 0.0;
    double facing = 0.0;
    std::set<std::string> special_equipment;
    std::string block_reason;
    std::vector<std::string> sprites;  // "id@scale"

    Dictionary achievement_by_id(const std::string& id) override {
        return achievements.get(id, Dictionary()).as_dictionary();
    }
    double get_current_hour_float() override { return hour; }
    double get_active_melee_indicator_range() override { return melee_range; }
    double facing_angle_radians() override { return facing; }
    bool has_special_equipment(const std::string& id) override { return special_equipment.count(id) > 0; }
    std::string expedition_door_block_reason(Dictionary) override { return block_reason; }
    Rect2 back_rect() override { return Rect2(46, 42, 145, 52); }
    void draw_special_sprite(const std::string& id, Vector2, double scale, Color) override {
        sprites.push_back(id + "@" + plume::format("%.2f", {scale}));
    }
    void draw_pause_overlay() override { note("draw_pause_overlay"); }
    void draw_donut_variant(Vector2, double, Dictionary variant, Color) override {
        sprites.push_back("donut:" + variant.get("icing", "").as_string() + "/" +
                          variant.get("topping", "").as_string());
    }
};

// A booted probe over the forged game resources, so rooms have their art.
struct RenderBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<RenderProbe>(); }}};
    RenderBench() { EXPECT_TRUE(harness.boot()); }
    RenderProbe& probe() { return harness.runtime_as<RenderProbe>(); }

    // Runs `draw` with the canvas as the draw callback's canvas, in one frame.
    template <class Draw>
    void on(plume::Canvas& canvas, Draw draw) {
        canvas.begin_frame();
        canvas.clear(Color(0, 0, 0));
        probe().draw_canvas = &canvas;
        draw(probe());
        probe().draw_canvas = nullptr;
        canvas.end_frame();
    }
};

// The pixels of a region of the canvas.
inline plume::Image crop(const plume::Image& image, Rect2 r) {
    plume::Image out = plume::Image::create(int(r.size.x), int(r.size.y));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.set_pixel(x, y, image.get_pixel(int(r.position.x) + x, int(r.position.y) + y));
    return out;
}

// Compares a drawing with its reference in tests/fixtures/drawings, pixel for pixel. With
// MARROWBY_UPDATE_DRAWINGS set (tools/update-drawing-references) the reference is rewritten
// instead. Gives the number of differing pixels, or -1 when there is no reference.
inline int differing_pixels(const plume::Image& drawn, const std::string& name) {
    const std::string path = std::string(MARROWBY_FIXTURES_DIR) + "/drawings/" + name + ".png";
    if (std::getenv("MARROWBY_UPDATE_DRAWINGS")) {
        drawn.save_png(path);
        return 0;
    }
    plume::Image reference;
    if (!reference.load_png(path)) return -1;
    if (reference.width() != drawn.width() || reference.height() != drawn.height())
        return drawn.width() * drawn.height();
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += !(std::memcmp(drawn.pixel_ptr(x, y), reference.pixel_ptr(x, y), 4) == 0);
    return differing;
}

inline std::vector<const CanvasCall*> rects(const plume::RecordingCanvas& c, bool filled = true) {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall* call : c.find(CanvasOp::RECT))
        if (call->filled == filled) out.push_back(call);
    return out;
}

}  // namespace render_test
