// Drawing costs on the software canvas: a frame of 5,000 textured 32 x 32 quads, a frame of 500
// texts, and the text cache's hit and miss costs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "plume/canvas_software.hpp"
#include "plume/text.hpp"

namespace {

using namespace plume;

TextureRef sprite_32() {
    Image img = Image::create(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;  // round sprite, clear corners
            img.set_pixel(x, y, inside ? Color(x / 31.0, y / 31.0, 0.5, 1.0) : Color::transparent());
        }
    return Texture::create(std::move(img));
}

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
    state.SetItemsProcessed(state.iterations() * int64_t(pos.size()));
}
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
            canvas.set_transform(p, 0.5f, 1.0f);
            canvas.draw_texture_rect(tex, Rect2(-16, -16, 32, 32));
        }
        canvas.end_frame();
        benchmark::DoNotOptimize(canvas.image().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pos.size()));
}
BENCHMARK(BM_SoftwareTexturedQuadsRotated)->Unit(benchmark::kMillisecond);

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
        for (size_t i = 0; i < texts.size(); ++i)
            canvas.draw_string(pos[i], texts[i], 16, Color(0.9, 0.95, 0.85), TextAlign::CENTER, 180.0f);
        canvas.end_frame();
        benchmark::DoNotOptimize(canvas.image().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_SoftwareTexts)->Unit(benchmark::kMillisecond);

void BM_TextCacheHit(benchmark::State& state) {
    text_texture("CAM 09 // LOT A", 11);
    for (auto _ : state) benchmark::DoNotOptimize(text_texture("CAM 09 // LOT A", 11));
}
BENCHMARK(BM_TextCacheHit);

void BM_TextCacheMiss(benchmark::State& state) {
    uint64_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(text_texture("SCORE " + std::to_string(n++), 16));
}
BENCHMARK(BM_TextCacheMiss);

void BM_StringSizeCached(benchmark::State& state) {
    string_size("ACHIEVEMENT UNLOCKED", 12);
    for (auto _ : state) benchmark::DoNotOptimize(string_size("ACHIEVEMENT UNLOCKED", 12));
}
BENCHMARK(BM_StringSizeCached);

}  // namespace

BENCHMARK_MAIN();
