/*
 * Boots a runtime whose answers can be set from a test and records what one frame of a chosen
 * screen draws. A test sets the probe's fields, then calls draw on the bench, which empties the
 * records, points the runtime at a recording canvas and runs a single _draw. The overridden
 * operations either return those fields or note their arguments. The recorded canvas can then go
 * to overflowing_texts, which looks for text that leaves its panel.
 */
#pragma once
// The lobby, career and database screens over the screens probe, with the multiplayer client's
// answers (everyone ready, latency, pending changes) and the procedural figures as knobs.
#include <string>
#include <vector>

#include "screens_probe.hpp"

namespace render_test {

struct ShapeCall {
    std::string shape;  // "ufo", "ghost", "demon", "expedition:<kind>"
    Vector2 center;
    double scale = 0.0;
    Color tint;
};

class CrewProbe : public ScreensProbe {
public:
    bool all_joined_ready = false;
    std::string latency_text = "SERVER 42 MS";
    bool profile_pending = false;
    bool ready_pending = false;
    std::vector<ShapeCall> shapes;
    // Tints and looks are pushed together, so the same index in both lists belongs to the same
    // humanoid call.
    std::vector<Color> figure_tints;
    std::vector<Dictionary> figure_looks;
    plume::Array achievement_rows;  // the real list while empty

    // Emptiness is the switch, so a test can't use this field to show a screen with no
    // achievements.
    MARROWBY_OP_achievement_defs {
        return achievement_rows.empty() ? ScreensProbe::achievement_defs() : achievement_rows;
    }
    MARROWBY_OP_mp_all_joined_ready { return all_joined_ready; }
    MARROWBY_OP_multiplayer_latency_text { return latency_text; }
    bool lobby_profile_change_pending() override { return profile_pending; }
    bool lobby_ready_change_pending() override { return ready_pending; }
    // Notes the call and then passes it on, so the base probe's handling still runs. The shape
    // operations below only record and put nothing on the canvas.
    MARROWBY_OP_draw_modular_humanoid {
        figure_tints.push_back(tint);
        figure_looks.push_back(appearance);
        ScreensProbe::draw_modular_humanoid(center, archetype_id, direction, phase, moving, scale, tint, show_shadow,
                                            dynamic_items, appearance);
    }
    MARROWBY_OP_draw_ufo_saucer {
        (void)phase;
        shapes.push_back({"ufo", center, scale, tint});
    }
    MARROWBY_OP_draw_ghost_shape {
        (void)phase, (void)dash_fx;
        shapes.push_back({"ghost", center, scale, tint});
    }
    MARROWBY_OP_draw_demon_shape {
        (void)phase;
        shapes.push_back({"demon", center, scale, tint});
    }
    // No tint is recorded for this operation, so the entry keeps a default Color; tests should
    // compare its kind, centre and scale.
    MARROWBY_OP_draw_expedition_database_preview {
        (void)known;
        shapes.push_back({"expedition:" + kind, center, scale, Color()});
    }
};

struct CrewBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<CrewProbe>(); }}};
    plume::RecordingCanvas canvas;
    // GoogleTest's ASSERT macros can't be used in a constructor, so a failed boot is reported but
    // the test goes on.
    CrewBench() { EXPECT_TRUE(harness.boot()); }
    CrewProbe& probe() { return harness.runtime_as<CrewProbe>(); }

    // Returns the bench's own canvas, not a copy. The next draw records into the same object, so
    // read a frame before asking for another.
    const plume::RecordingCanvas& draw(const std::string& screen) {
        CrewProbe& p = probe();
        p.figures.clear(), p.figure_tints.clear(), p.figure_looks.clear(), p.shapes.clear();
        p.icons.clear(), p.sprites.clear();
        p.screen = screen;
        canvas.begin_frame();
        p.draw_canvas = &canvas;
        p._draw();
        // Cleared once the frame is done, so the runtime doesn't hold on to a canvas outside its
        // draw.
        p.draw_canvas = nullptr;
        canvas.end_frame();
        return canvas;
    }
};

// The texts drawn wider than the smallest filled rectangle their baseline starts in, or shrunk
// past the smallest font size; each as "text (screen)".
inline std::vector<std::string> overflowing_texts(const plume::RecordingCanvas& c) {
    std::vector<std::string> out;
    const std::vector<const CanvasCall*> rects = c.find(CanvasOp::RECT);
    for (const CanvasCall* t : c.find(CanvasOp::TEXT)) {
        // Positions are compared in untransformed coordinates, so text or rectangles under a
        // transform are left out.
        if (!t->transform.is_identity() || t->text.empty()) continue;
        const Vector2 o = t->text_origin;
        const CanvasCall* field = nullptr;
        for (const CanvasCall* r : rects) {
            // Only filled rectangles count as panels; outlines are ignored.
            if (!r->filled || !r->transform.is_identity() || !r->rect.has_point(o)) continue;
            // The smallest rectangle holding the origin is taken as the innermost panel, so text
            // in a card is measured against the card and not the page behind it. A text outside
            // all of them is checked for shrinking only.
            if (!field || r->rect.get_area() < field->rect.get_area()) field = r;
        }
        const float right = o.x + t->text_width * t->text_scale;
        // Half a unit of overhang is allowed for rounding. Text from x = 100 with a width of 90
        // ends at 190: a panel ending at 189.6 passes, one ending at 189 doesn't.
        if (t->text_scale < 0.999f || (field && right > field->rect.end().x + 0.5f)) out.push_back(t->text);
    }
    return out;
}

}  // namespace render_test
