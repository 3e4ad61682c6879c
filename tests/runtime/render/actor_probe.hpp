/*
 * Records what the actor drawing code asks for, so tests can check figures, sprites and parts as
 * data. ActorBench boots a harness around an ActorProbe and runs a drawing inside one recorded
 * frame; the probe's overrides store the requests while direct canvas calls land in the recording
 * canvas. calls_so_far links the two, giving figures and sprites their place in the canvas call
 * order. The `on` method empties the lists before it draws, so a reference into them must not be
 * kept across frames.
 */
#pragma once
// A booted runtime for the actor drawings: figures, special sprites and parts are noted with where,
// how large and in which tint they were asked for (and not drawn), and the neighbours the officer
// drawing asks (the renovation-site run, the hotel task, a shared run's life, the car) are knobs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "render_probe.hpp"

namespace render_test {

struct Figure {
    Vector2 center;
    std::string archetype, facing;
    double phase = 0.0;
    bool moving = false;
    double scale = 0.0;
    Color tint;
    Dictionary items, pose, look;
    // With 3, canvas calls 0 to 2 were made before this figure and lie beneath it. It is -1 when
    // no recording canvas was in force.
    int call_index = -1;  // how many canvas calls came before it
};

struct Sprite {
    std::string id;
    Vector2 center;
    double scale = 0.0;
    Color tint;
    // The canvas transform in force, so a transformed body can be told from an upright one.
    plume::CanvasTransform transform;
    int call_index = -1;
};

struct Part {
    std::string key, part, facing;
    Vector2 center, offset;
    double scale = 0.0;
    Color tint;
};

class ActorProbe : public RenderProbe {
public:
    std::vector<Figure> figures;
    std::vector<Sprite> drawn_sprites;
    std::vector<Part> parts;
    bool accordium = false;
    bool can_act = true;
    Dictionary service_task;
    // Empty until a car is drawn. `on` does not clear it, so a position from an earlier frame
    // stays until a test resets it.
    std::optional<Vector2> car_at;

    void draw_modular_humanoid(Vector2 center, const std::string& archetype, const std::string& facing, double phase,
                               bool moving, double scale, Color tint, bool, Dictionary items,
                               Dictionary look) override {
        // This entry point takes no pose, so an empty one is stored. The unnamed bool is not
        // recorded by either overload.
        figures.push_back({center, archetype, facing, phase, moving, scale, tint, items, {}, look, calls_so_far()});
    }
    void draw_modular_humanoid_pose(Vector2 center, const std::string& archetype, const std::string& facing,
                                    double phase, bool moving, double scale, Color tint, bool, Dictionary items,
                                    Dictionary pose, Dictionary look) override {
        figures.push_back({center, archetype, facing, phase, moving, scale, tint, items, pose, look, calls_so_far()});
    }
    void draw_special_sprite(const std::string& id, Vector2 center, double scale, Color tint) override {
        // The base version runs first, so the call index taken below also counts any canvas calls
        // it makes.
        RenderProbe::draw_special_sprite(id, center, scale, tint);
        drawn_sprites.push_back({id, center, scale, tint,
                                 draw_canvas ? draw_canvas->transform() : plume::CanvasTransform(), calls_so_far()});
    }
    void draw_modular_part(Dictionary recipe, const std::string& key, const std::string& facing, Vector2 center,
                           Vector2 offset, double scale, Color tint, Color) override {
        // The part's name is looked up in the recipe under its key; a recipe without that key
        // gives an empty name instead of failing.
        parts.push_back({key, recipe.get(key, "").as_string(), facing, center, offset, scale, tint});
    }
    bool is_accordium_run() override { return accordium; }
    // Both conditions must hold: a test can block the officer through the shared life state or
    // through the knob alone.
    bool mp_local_player_can_act() override { return mp_local_life_state == "alive" && can_act; }
    Dictionary get_active_service_task() override { return service_task; }
    void draw_accordium_car(Vector2 pos, double, Color) override { car_at = pos; }
    int calls_so_far() const {
        // A cast from a null canvas gives null as well, so no canvas and a canvas of another kind
        // both come out as -1.
        auto* recording = dynamic_cast<plume::RecordingCanvas*>(draw_canvas);
        return recording ? int(recording->calls().size()) : -1;
    }
    void draw_expedition_officer_gear(Vector2, const std::string&, double, const std::string&) override {
        note("draw_expedition_officer_gear");
    }
};

// The harness owns the runtime and the bench owns the canvas, so one bench can serve many frames
// and keeps the runtime's state between them.
struct ActorBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<ActorProbe>(); }}};
    plume::RecordingCanvas canvas;

    ActorBench() {
        // A constructor cannot use the fatal ASSERT macros, so a failed boot is reported as a
        // non-fatal failure.
        EXPECT_TRUE(harness.boot());
        probe().current_room = "parking_lot";
        probe().selected_map = "corvane_plaza";
        probe().player_pos = Vector2(640, 600);
    }
    ActorProbe& probe() { return harness.runtime_as<ActorProbe>(); }

    // Runs `draw` on a fresh recording frame with the world's shake transform in force.
    template <class Draw>
    void on(Draw draw, Vector2 shake = Vector2()) {
        canvas.begin_frame();
        probe().figures.clear();
        probe().drawn_sprites.clear();
        probe().parts.clear();
        probe().sprites.clear();
        // The shake is a pure translation, with no rotation and a scale of one, so the default
        // zero shake leaves coordinates as they were passed.
        canvas.set_transform(shake, 0.0f, 1.0f);
        probe().draw_canvas = &canvas;
        draw(probe());
        // The canvas is attached only while `draw` runs. Its recording stays readable afterwards,
        // until the next frame begins.
        probe().draw_canvas = nullptr;
        canvas.end_frame();
    }

    // Colours are compared with a small tolerance because they pass through float arithmetic. The
    // pointers refer to the canvas's own calls, so read them before starting another frame.
    std::vector<const CanvasCall*> calls_of(CanvasOp op, Color color) const {
        std::vector<const CanvasCall*> out;
        for (const CanvasCall* c : canvas.find(op))
            if (c->color.is_equal_approx(color, 1e-4f)) out.push_back(c);
        return out;
    }
    // Null when the text was not drawn, which lets tests use the result as a condition.
    const CanvasCall* text(const std::string& t) const { return canvas.find_text(t); }
};

inline Dictionary enemy(const std::string& kind, Vector2 pos, Dictionary extra = {}) {
    Dictionary e{{"type", kind},  {"pos", pos}, {"phase", 0.0},   {"flash", 0.0},
                 {"boss", false}, {"hp", 50.0}, {"max_hp", 50.0}, {"radius", 18.0}};
    // Extras are applied last and replace the defaults: passing hp 600 overrides the 50 above, and
    // a new key such as room is added.
    for (const auto& [k, v] : extra) e.set(k, v);
    return e;
}

inline Color hex(const char* h) { return Color::from_hex(h); }

}  // namespace render_test
