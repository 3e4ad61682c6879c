// What an upload of the cloud copy costs the frame: copying a ~30 kB save as it is handed over
// and writing the upload's body, and the download's check of whether two such saves match (the
// pending one written and read back first).
#include <benchmark/benchmark.h>

#include "game/game_account_bridge.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"

namespace {

using plume::Array;
using plume::Dictionary;

// A save shaped like a long-played one: counters (ints and reals), id lists and per-officer
// records, about 30 kB as JSON.
Dictionary played_save() {
    Dictionary save;
    save.set("last_saved_unix", int64_t(1'760'000'000));
    save.set("credits", int64_t(48210));
    Dictionary stats;
    for (int i = 0; i < 60; ++i) stats.set(plume::fmt("stat_%02d", i), int64_t(i * 137));
    stats.set("best_time", 812.25);
    save.set("stats", stats);
    Array receipts, discovered, achievements;
    for (int i = 0; i < 330; ++i) receipts.push_back(plume::fmt("player-7f3a9c%02d|match-%04d|crate_%d", i % 4, i, i));
    for (int i = 0; i < 420; ++i) discovered.push_back(plume::fmt("database_entry_%03d", i));
    for (int i = 0; i < 110; ++i) achievements.push_back(plume::fmt("achievement_%d", i));
    save.set("multiplayer_crate_receipts", receipts);
    save.set("discovered_database", discovered);
    save.set("achievements_unlocked", achievements);
    Dictionary officers;
    for (int i = 0; i < 30; ++i) {
        Dictionary skills;
        for (int s = 0; s < 12; ++s) skills.set(plume::fmt("skill_%d", s), int64_t(3));
        officers.set(
            plume::fmt("officer_%d", i),
            Dictionary{{"skills", skills}, {"prestige", int64_t(2)}, {"equipped", Array{"flee", "long_arms"}}});
    }
    save.set("officer_training", officers);
    return save;
}

void BM_cloud_upload_copy_and_encode(benchmark::State& state) {
    marrowby::GameAccountBridge bridge;
    const Dictionary save = played_save();
    size_t bytes = 0;
    for (auto _ : state) {
        bridge.queue_cloud_save(save.duplicate(true));
        const std::string text = plume::json_write(bridge.cloud_upload_body());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_cloud_upload_copy_and_encode)->Unit(benchmark::kMicrosecond);

void BM_cloud_download_match_check(benchmark::State& state) {
    marrowby::GameAccountBridge bridge;
    const Dictionary save = played_save();
    bridge.queue_cloud_save(save.duplicate(true));
    const Dictionary cloud = plume::json_parse_value(plume::json_write(save)).as_dictionary();
    bool same = false;
    for (auto _ : state) {
        same = bridge.cloud_copy_matches_pending(cloud);
        benchmark::DoNotOptimize(same);
    }
    if (!same) state.SkipWithError("equal saves did not match");
    state.counters["save_bytes"] = double(plume::json_write(save).size());
}
BENCHMARK(BM_cloud_download_match_check)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
