// Drawing costs on the software canvas: a frame of 5,000 textured 32 x 32 quads, a frame of 500
// texts, and the text cache's hit and miss costs. The same quads also go through SDL2's own
// software renderer in the same run, and the canvas's lead over it is printed as a ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "plume/canvas_software.hpp"
#include "plume/text.hpp"

namespace {

using namespace plume;

// Dividing by 31 makes red and green run from 0 at the first pixel to exactly 1 at the last.
// BM_SdlSoftwareQuads builds the same picture by hand, so a change here must be repeated there or
// the printed ratios compare different work.
TextureRef sprite_32() {
    Image img = Image::create(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The test is strict: (16, 2) gives 14 * 14 = 196 < 225 and is painted, while (16, 1)
            // gives exactly 225 and stays clear.
            const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;  // round sprite, clear corners
            img.set_pixel(x, y, inside ? Color(x / 31.0, y / 31.0, 0.5, 1.0) : Color::transparent());
        }
    return Texture::create(std::move(img));
}

// The fixed seed gives every benchmark with the same count the same places within a run of the
// program. The ranges let a 32-pixel quad hang up to half its size over any edge of a 1280 x 720
// target, so clipping is part of the cost.
std::vector<Vector2> positions(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> px(-16.0f, 1264.0f), py(-16.0f, 704.0f);
    std::vector<Vector2> out;
    for (int i = 0; i < n; ++i) out.emplace_back(px(rng), py(rng));
    return out;
}

void BM_SoftwareTexturedQuads(benchmark::State& state) {
    SoftwareCanvas canvas;
    const TextureRef tex = sprite_32();
    const auto pos = positions(5000);
    const bool tinted = state.range(0) != 0;
    const Color tint = tinted ? Color(1.0, 0.8, 0.8, 0.9) : Color::white();
    for (auto _ : state) {
        canvas.begin_frame();
        canvas.clear(Color::black());
        for (const Vector2& p : pos) canvas.draw_texture_rect(tex, Rect2(p, Vector2(32, 32)), tint);
        canvas.end_frame();
        benchmark::DoNotOptimize(canvas.image().data());
    }
    // Items are quads, not frames, so the reported rate is quads per second.
    state.SetItemsProcessed(state.iterations() * int64_t(pos.size()));
}
// The argument's name becomes part of the run's name ("tinted:0"), which main() looks up by exact
// text.
BENCHMARK(BM_SoftwareTexturedQuads)->Arg(0)->Arg(1)->ArgName("tinted")->Unit(benchmark::kMillisecond);

// The same quads rotated, through the general triangle path.
void BM_SoftwareTexturedQuadsRotated(benchmark::State& state) {
    SoftwareCanvas canvas;
    const TextureRef tex = sprite_32();
    const auto pos = positions(5000);
    for (auto _ : state) {
        canvas.begin_frame();
        canvas.clear(Color::black());
        for (const Vector2& p : pos) {
            // The quad is laid around the origin from -16 to 16, so p is the sprite's centre here,
            // not its top left corner as in the unrotated benchmark.
            canvas.set_transform(p, 0.5f, 1.0f);
            canvas.draw_texture_rect(tex, Rect2(-16, -16, 32, 32));
        }
        canvas.end_frame();
        benchmark::DoNotOptimize(canvas.image().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pos.size()));
}
BENCHMARK(BM_SoftwareTexturedQuadsRotated)->Unit(benchmark::kMillisecond);

// SDL2's software renderer on a 1280 x 720 surface with the same sprite, tint and places: what the
// canvas is measured against. Arg 0 plain, 1 tinted, 2 rotated (half a radian, as above).
void BM_SdlSoftwareQuads(benchmark::State& state) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    // A failed target leaves the renderer null too, so this one test covers all three objects.
    if (!renderer || !sprite) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
            // Channels are scaled to bytes with whole-number division: x = 16 gives 4080 / 31 =
            // 131. The 0 outside the circle is zero in all four channels, alpha included.
            const Uint32 px =
                inside ? SDL_MapRGBA(sprite->format, Uint8(x * 255 / 31), Uint8(y * 255 / 31), 128, 255) : 0;
            // The pitch counts bytes, so it is divided by 4 to step over rows of 32-bit pixels.
            static_cast<Uint32*>(sprite->pixels)[y * (sprite->pitch / 4) + x] = px;
        }
    // The texture takes a copy of the surface, so the pixels must be written before this call.
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, sprite);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    const int mode = int(state.range(0));
    if (mode == 1) {
        // The canvas's tint in bytes: 0.8 * 255 = 204, and 0.9 * 255 = 229.5, rounded to 230.
        SDL_SetTextureColorMod(tex, 255, 204, 204);
        SDL_SetTextureAlphaMod(tex, 230);
    }
    const auto pos = positions(5000);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Vector2& p : pos) {
            if (mode == 2) {
                // Moving the corner back by 16 puts the centre on p, and the null centre below
                // makes SDL turn the sprite about its middle. SDL takes degrees: half a radian is
                // about 28.65.
                const SDL_FRect dst{p.x - 16.0f, p.y - 16.0f, 32.0f, 32.0f};
                SDL_RenderCopyExF(renderer, tex, nullptr, &dst, 0.5 * 180.0 / 3.14159265358979, nullptr, SDL_FLIP_NONE);
            } else {
                const SDL_FRect dst{p.x, p.y, 32.0f, 32.0f};
                SDL_RenderCopyF(renderer, tex, nullptr, &dst);
            }
        }
        // SDL may queue draw calls until the present, so it has to stay inside the timed loop for
        // the copies to be counted.
        SDL_RenderPresent(renderer);
        benchmark::DoNotOptimize(target->pixels);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pos.size()));
    // The texture belongs to the renderer and the renderer draws into the target, so they are
    // released in that order.
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(sprite);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_SdlSoftwareQuads)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond);

void BM_SoftwareTexts(benchmark::State& state) {
    SoftwareCanvas canvas;
    const auto pos = positions(500);
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) texts.push_back("ENEMY " + std::to_string(i) + " HP " + std::to_string(i * 7 % 100));
    // Warm the cache: steady frames redraw texts already rendered.
    for (const std::string& t : texts) text_texture(t, 16);
    for (auto _ : state) {
        canvas.begin_frame();
        canvas.clear(Color::black());
        // Size 16 must stay the same as in the warm-up above, or the first frame would have to
        // render the texts anew.
        for (size_t i = 0; i < texts.size(); ++i)
            canvas.draw_string(pos[i], texts[i], 16, Color(0.9, 0.95, 0.85), TextAlign::CENTER, 180.0f);
        canvas.end_frame();
        benchmark::DoNotOptimize(canvas.image().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_SoftwareTexts)->Unit(benchmark::kMillisecond);

void BM_TextCacheHit(benchmark::State& state) {
    // This untimed call fills the cache, so the loop measures lookups alone.
    text_texture("CAM 09 // LOT A", 11);
    for (auto _ : state) benchmark::DoNotOptimize(text_texture("CAM 09 // LOT A", 11));
}
BENCHMARK(BM_TextCacheHit);

void BM_TextCacheMiss(benchmark::State& state) {
    uint64_t n = 0;
    // The time includes building the string as well as rendering it.
    for (auto _ : state) benchmark::DoNotOptimize(text_texture("SCORE " + std::to_string(n++), 16));
}
BENCHMARK(BM_TextCacheMiss);

void BM_StringSizeCached(benchmark::State& state) {
    string_size("ACHIEVEMENT UNLOCKED", 12);
    for (auto _ : state) benchmark::DoNotOptimize(string_size("ACHIEVEMENT UNLOCKED", 12));
}
BENCHMARK(BM_StringSizeCached);

// Keeps each run's time per iteration (the median when repeated) beside the console's report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // A run made once is kept as it is. With repetitions the single results and the other
    // aggregates are passed over and only the median is stored; run_name carries no aggregate
    // suffix, so it lands under the same key as a plain run.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            if (!aggregate && run.repetitions > 1) continue;
            times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    // Filled while the benchmarks run and read by main() afterwards. Values are in each run's own
    // time unit, so two runs can be divided only if they share one, as the compared pairs do with
    // milliseconds.
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must match the registered names, arguments included; a name that is not found drops
    // its ratio without a message.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_SoftwareTexturedQuads/tinted:0", "BM_SdlSoftwareQuads/mode:0"},
        {"BM_SoftwareTexturedQuads/tinted:1", "BM_SdlSoftwareQuads/mode:1"},
        {"BM_SoftwareTexturedQuadsRotated", "BM_SdlSoftwareQuads/mode:2"},
    };
    for (const auto& [canvas, sdl] : pairs) {
        const auto c = reporter.times.find(canvas), s = reporter.times.find(sdl);
        // A command-line filter can leave out either side of a pair, and a zero time cannot be
        // divided by.
        if (c == reporter.times.end() || s == reporter.times.end() || c->second <= 0.0) continue;
        // Above 1 the canvas is faster: 10 ms for SDL against 4 ms for the canvas prints 2.50x.
        std::printf("%s: SDL software renderer takes %.2fx the canvas's time\n", canvas, s->second / c->second);
    }
    benchmark::Shutdown();
    return 0;
}
