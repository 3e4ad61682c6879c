// What a save costs the frame, and what the writer thread sustains: save_game of a ~30 kB save as
// the frame sees it (stamps, snapshot, hand-off), in a burst and with each save landed first (also
// with the cloud copy handed over), against writing the family on the frame, and the writer's
// durable throughput (each snapshot written, synced and renamed before the next).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/game_account_bridge.hpp"
#include "game/save_writer.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "runtime/runtime.hpp"
#include "save_fixture.hpp"

namespace {

using marrowby::MarrowbyPersistence;
using marrowby::MarrowbySaveWriter;
using plume::Array;
using plume::Dictionary;

class SaveRuntime : public marrowby::RuntimeChaos {
public:
    bool officer_is_available(const std::string& id) override {
        return save_data.get("owned_skins").as_array().has(id);
    }
};

Array ids_of(const Array& table) {
    Array out;
    for (const plume::Variant& row : table) out.push_back(row.dict().get("id"));
    return out;
}

// The live record of a well-played save, shaped by the schema (~30 kB as JSON).
Dictionary well_played_save(const SaveRuntime& rt) {
    Dictionary save = rt.save_data_defaults.duplicate(true);
    save["credits"] = 48210;
    save["owned_skins"] = ids_of(rt.skins);
    save["owned_items"] = ids_of(rt.shop_items);
    Array receipts, discovered, achievements;
    for (int i = 0; i < 256; ++i)
        receipts.push_back(plume::fmt("player-7f3a9c%02d-e41b|match-2026-12-%04d|crate_%d", i % 4, i / 9, i));
    for (int i = 0; i < 250; ++i) discovered.push_back(plume::fmt("database_entry_%03d", i));
    for (int i = 0; i < 33; ++i) achievements.push_back(plume::fmt("achievement_%d", i));
    save["multiplayer_crate_receipts"] = receipts;
    save["discovered_database"] = discovered;
    save["achievements_unlocked"] = achievements;
    bench_saves::fill_officer_records(save, rt);
    return save;
}

struct Folder {
    std::string path;
    Folder() {
        path = (std::filesystem::temp_directory_path() / "marrowby-bench-XXXXXX").string();
        if (!::mkdtemp(path.data())) path.clear();
        plume::set_user_data_dir(path);
    }
    ~Folder() {
        plume::set_user_data_dir("");
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

void BM_save_game_on_the_frame(benchmark::State& state) {
    Folder folder;
    SaveRuntime rt;
    rt.save_data = well_played_save(rt);
    for (auto _ : state) {
        rt.save_game();
        benchmark::DoNotOptimize(rt.save_data.size());
    }
    rt.wait_for_save_writer();
    state.counters["bytes"] = double(plume::json_write(plume::Variant(rt.save_data)).size());
}
BENCHMARK(BM_save_game_on_the_frame)->Unit(benchmark::kMicrosecond);

// Saves each landed before the next, as saves minutes apart are: the frame also collects the
// last outcome.
void save_each_after_the_last_landed(benchmark::State& state, SaveRuntime& rt) {
    for (auto _ : state) {
        rt.save_game();
        state.PauseTiming();
        rt.save_writer->wait_idle();
        state.ResumeTiming();
    }
    rt.wait_for_save_writer();
}

void BM_save_game_after_the_last_landed(benchmark::State& state) {
    Folder folder;
    SaveRuntime rt;
    rt.save_data = well_played_save(rt);
    save_each_after_the_last_landed(state, rt);
}
BENCHMARK(BM_save_game_after_the_last_landed)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The same with the account bridge running, as after the online boot: collecting the last
// outcome also hands the written save to the cloud.
void BM_save_game_after_the_last_landed_with_the_cloud(benchmark::State& state) {
    Folder folder;
    SaveRuntime rt;
    rt.save_data = well_played_save(rt);
    plume::SceneTree tree;
    const auto bridge = std::make_shared<marrowby::GameAccountBridge>();
    tree.root()->add_child(bridge);
    rt.account_bridge = bridge;
    save_each_after_the_last_landed(state, rt);
    tree.root()->remove_child(bridge);
}
BENCHMARK(BM_save_game_after_the_last_landed_with_the_cloud)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The same family written on the calling thread, as a save did before the writer thread.
void BM_save_family_written_on_the_frame(benchmark::State& state) {
    Folder folder;
    SaveRuntime rt;
    Dictionary save = well_played_save(rt);
    const MarrowbySaveWriter::Family family{folder.path + "/marrowby_save.json",
                                            folder.path + "/marrowby_save.backup.json",
                                            folder.path + "/marrowby_save.backup.previous.json"};
    int64_t generation = 0;
    for (auto _ : state) {
        save["save_generation"] = ++generation;
        std::string error;
        if (!MarrowbySaveWriter::write_family(family, save, MarrowbyPersistence::FileOps::posix(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_save_family_written_on_the_frame)->Unit(benchmark::kMillisecond);

// Durable saves per second through the thread: each one waited for.
void BM_writer_durable_throughput(benchmark::State& state) {
    Folder folder;
    SaveRuntime rt;
    const Dictionary save = well_played_save(rt);
    const MarrowbySaveWriter::Family family{folder.path + "/marrowby_save.json",
                                            folder.path + "/marrowby_save.backup.json",
                                            folder.path + "/marrowby_save.backup.previous.json"};
    MarrowbySaveWriter writer;
    int64_t generation = 0;
    for (auto _ : state) {
        Dictionary snapshot = save.duplicate(true);
        snapshot["save_generation"] = ++generation;
        writer.submit(family, snapshot, nullptr);
        writer.wait_idle();
    }
    state.counters["saves_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_writer_durable_throughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
