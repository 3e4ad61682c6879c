// The humanoid compositor: a frame of 200 distinct figures (archetype, look, facing, walk phase and
// held items all vary), on a canvas that discards every call (composition alone) and on the
// software canvas (composition and rasterising). Pictures come from the forged set in res/.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/sprite_library.hpp"
#include "plume/canvas_software.hpp"
#include "runtime/runtime.hpp"

namespace {

using plume::Color;
using plume::Dictionary;
using plume::Vector2;

// Each hook has an empty body, so whatever reaches this canvas costs little more than the call,
// and the time left is that of working out what to draw.
class DiscardingCanvas final : public plume::Canvas {
protected:
    void do_clear(Color) override {}
    void do_rect(plume::Rect2, Color, bool, float) override {}
    void do_line(Vector2, Vector2, Color, float) override {}
    void do_polyline(const std::vector<Vector2>&, Color, float, bool) override {}
    void do_arc(Vector2, float, float, float, int, Color, float) override {}
    void do_circle(Vector2, float, Color) override {}
    void do_polygon(const std::vector<Vector2>&, Color) override {}
    void do_triangle(const Vector2[3], const Color[3]) override {}
    void do_texture(const plume::TextureRef&, plume::Rect2, plume::Rect2, Color, bool) override {}
    void do_text(Vector2, std::string_view, int, Color, plume::TextAlign, float, float, const TextPlacement&) override {
    }
};

// One ready set of arguments for draw_modular_humanoid. Items or look stay empty where the branch
// taken in crowd does not fill them.
struct Figure {
    Vector2 at;
    std::string archetype, facing;
    double phase;
    Dictionary items, look;
};

// Works from the loop index and a fixed seed, so both benchmarks start from the same inputs.
std::vector<Figure> crowd(marrowby::Runtime& rt) {
    const char* kinds[][2] = {{"hotel_guest", "guest"},      {"child", "child"},           {"zombie", "zombie"},
                              {"company", "officer_zombie"}, {"shoplifter", "shoplifter"}, {"company", "gang_red"},
                              {"trespasser", "trespasser"},  {"hotel_staff", "staff"}};
    const char* officers[] = {"company", "knight", "cyborg", "vell", "violet_9", "hazmat", "mall", "alien_officer"};
    const char* facings[] = {"front", "back", "left", "right"};
    rt.rng.set_seed(3);
    std::vector<Figure> out;
    for (int i = 0; i < 200; ++i) {
        Figure f;
        // Twenty to a row, ten rows: integer division makes i / 20 the row. Figure 45 is column 5,
        // row 2, at (340, 188).
        f.at = Vector2(40 + (i % 20) * 60, 60 + (i / 20) * 64);
        f.facing = facings[i % 4];
        f.phase = i * 0.37;
        // Every third figure, 67 of the 200, carries two items. Dividing by 3 walks the officer
        // list without gaps: 0, 3 and 6 pick entries 0, 1 and 2, and 24 wraps to entry 0.
        if (i % 3 == 0) {
            f.archetype = officers[(i / 3) % 8];
            f.items = Dictionary{{"item_left", "item_radio_left"}, {"item_right", "item_pistol_right"}};
        } else {
            // The first name is the archetype drawn, the second goes to the appearance generator.
            // They can differ: figure 11 takes row 3, company with an officer_zombie look.
            const auto& k = kinds[i % 8];
            f.archetype = k[0];
            f.look = rt.generate_npc_appearance(k[1]);
        }
        out.push_back(f);
    }
    return out;
}

template <class CanvasT>
void compose_crowd(benchmark::State& state) {
    auto rt = std::make_shared<marrowby::Runtime>();
    CanvasT canvas;
    rt->draw_canvas = &canvas;
    // Appearances are generated ahead of the timed loop, so their cost stays out of the result.
    const std::vector<Figure> figures = crowd(*rt);
    for (auto _ : state) {
        canvas.begin_frame();
        for (const Figure& f : figures)
            rt->draw_modular_humanoid(f.at, f.archetype, f.facing, f.phase, true, 1.0, Color::white(), true, f.items,
                                      f.look);
        canvas.end_frame();
    }
    // Seconds per figure.
    state.counters["per_figure"] = benchmark::Counter(double(state.iterations()) * double(figures.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The runtime holds a plain pointer to a local. Locals are destroyed in reverse order, canvas
    // before rt, so the pointer is cleared while the canvas still exists.
    rt->draw_canvas = nullptr;
}

void BM_Compose200Figures(benchmark::State& state) { compose_crowd<DiscardingCanvas>(state); }
void BM_Compose200FiguresSoftware(benchmark::State& state) { compose_crowd<plume::SoftwareCanvas>(state); }
BENCHMARK(BM_Compose200Figures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compose200FiguresSoftware)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
