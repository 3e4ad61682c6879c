/*
 * Times Dictionary reads and writes, JSON parsing and JSON writing on one kind of data, a flat
 * record of 20 keys. The JSON cases repeat that record, with a name added, until the text reaches
 * 50,000 bytes, and build it before timing starts.
 */
#include <benchmark/benchmark.h>

#include "plume/json.hpp"
#include "plume/variant.hpp"

using namespace plume;

static Dictionary enemy_like_record() {
    Dictionary d;
    const char* keys[] = {"uid",   "type",   "room", "pos",   "hp",     "max_hp",   "radius", "boss",  "phase", "flash",
                          "speed", "damage", "tint", "scale", "target", "cooldown", "state",  "timer", "rare",  "xp"};
    int i = 0;
    for (const char* k : keys) d[k] = i++ * 1.5;
    return d;
}

static void BM_DictionaryGetSet20(benchmark::State& state) {
    Dictionary d = enemy_like_record();
    // Keys are built once here, so the loop does not pay for making Variants from strings.
    const Variant k_hp("hp"), k_xp("xp"), k_pos("pos");
    for (auto _ : state) {
        double hp = d.get(k_hp, 0.0).as_float();
        // The key already exists, so this overwrites and the record stays at 20 entries.
        d.set(k_hp, hp - 0.5);
        benchmark::DoNotOptimize(d.get(k_xp, 0.0));
        d.set(k_pos, Vector2(1, 2));
    }
}
BENCHMARK(BM_DictionaryGetSet20);

static std::string record_text_50k() {
    Array enemies;
    while (true) {
        Dictionary e = enemy_like_record();
        e["name"] = "night watch threat";
        enemies.push_back(e);
        // The whole document is written again after each added record, so the size tested includes
        // the wrapping object and separators.
        if (json_write(Dictionary{{"enemies", enemies}}).size() >= 50000) break;
    }
    return json_write(Dictionary{{"enemies", enemies}});
}

static void BM_JsonParse50k(benchmark::State& state) {
    const std::string text = record_text_50k();
    for (auto _ : state) benchmark::DoNotOptimize(json_parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParse50k);

static void BM_JsonWrite50k(benchmark::State& state) {
    const Variant v = json_parse(record_text_50k()).value;
    for (auto _ : state) benchmark::DoNotOptimize(json_write(v));
}
BENCHMARK(BM_JsonWrite50k);

BENCHMARK_MAIN();
