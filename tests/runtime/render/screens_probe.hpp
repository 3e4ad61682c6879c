#pragma once
// The menu, account, select, depot and summary screens over a probe whose neighbours of the
// drawing are knobs: item ownership and icons, mega-pack equipment, the account bridge's state and
// the officer figure (noted, not drawn).
#include <set>
#include <string>
#include <vector>

#include "render_probe.hpp"

namespace render_test {

struct FigureCall {
    Vector2 center;
    std::string archetype, direction;
    bool moving = false;
    double scale = 0.0;
    Dictionary items;
};

class ScreensProbe : public RenderProbe {
public:
    std::set<std::string> available;
    std::set<std::string> mega;
    std::vector<std::string> icons;  // "id@scale"
    std::vector<FigureCall> figures;
    AccountScreenView account;

    MARROWBY_OP_item_is_available { return available.count(item_id) > 0 || mega.count(item_id) > 0; }
    bool is_megapack_equipment(const std::string& id) override { return mega.count(id) > 0; }
    MARROWBY_OP_draw_item_icon {
        (void)center;
        icons.push_back(item_id + "@" + plume::format("%.2f", {scale}));
    }
    AccountScreenView account_screen_view() override { return account; }
    MARROWBY_OP_draw_modular_humanoid {
        (void)phase, (void)tint, (void)show_shadow, (void)appearance;
        figures.push_back({center, archetype_id, direction, moving, scale, dynamic_items});
    }
};

struct ScreensBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<ScreensProbe>(); }}};
    plume::RecordingCanvas canvas;
    ScreensBench() { EXPECT_TRUE(harness.boot()); }
    ScreensProbe& probe() { return harness.runtime_as<ScreensProbe>(); }

    // One frame of `screen` through the frame dispatch, on the bench's canvas.
    const plume::RecordingCanvas& draw(const std::string& screen) {
        probe().screen = screen;
        canvas.begin_frame();
        probe().draw_canvas = &canvas;
        probe()._draw();
        probe().draw_canvas = nullptr;
        canvas.end_frame();
        return canvas;
    }
};

// The filled rectangles drawn exactly over `r` (a panel's or a button's fill).
inline std::vector<const CanvasCall*> fills_at(const plume::RecordingCanvas& c, Rect2 r) {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall* call : c.find(CanvasOp::RECT))
        if (call->filled && call->transform.is_identity() && call->rect == r) out.push_back(call);
    return out;
}

inline std::vector<const CanvasCall*> outlines_at(const plume::RecordingCanvas& c, Rect2 r) {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall* call : c.find(CanvasOp::RECT))
        if (!call->filled && call->transform.is_identity() && call->rect == r) out.push_back(call);
    return out;
}

inline bool same_colour(Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-3 && std::abs(a.g - b.g) < 1e-3 && std::abs(a.b - b.b) < 1e-3 &&
           std::abs(a.a - b.a) < 1e-3;
}

inline const Color PRIMARY_FILL = Color::from_hex("#dce66f");

}  // namespace render_test
