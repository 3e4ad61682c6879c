// What one save costs: write_dictionary of a ~30 kB save record, syncs included, into a folder on
// the same filesystem as the temp folder (set TMPDIR to measure another disk).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/persistence.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"

namespace {

using marrowby::MarrowbyPersistence;
using plume::Array;
using plume::Dictionary;

// Shaped like a well-played save: settings, counters, owned items, per-officer loadouts and
// training, achievements and recent runs.
Dictionary realistic_save() {
    // All values are fixed or derived from loop indices, so each run writes the same record and
    // figures from different runs stay comparable.
    Dictionary save{{"save_schema", 5},       {"app_data_version", "0.18.2"},
                    {"save_generation", 412}, {"saved_at_unix_ms", 1767225600123LL},
                    {"credits", 48210},       {"prestige", 3}};
    save["settings"] = Dictionary{{"sfx_volume", 0.8},       {"music_volume", 0.55}, {"screen_shake", true},
                                  {"touch_controls", false}, {"language", "en"},     {"cloud_mode", "auto"}};
    Dictionary stats;
    for (int i = 0; i < 100; ++i) stats[plume::fmt("stat_counter_%d", i)] = i * 137;
    save["stats"] = stats;
    Array owned;
    for (int i = 0; i < 36; ++i) owned.push_back(plume::fmt("shop_item_%d", i));
    save["owned_items"] = owned;
    Dictionary officers;
    for (int o = 0; o < 20; ++o) {
        Dictionary training;
        // Training levels run from 0 to 5 and shift by one from officer to officer: officer 3 has
        // skill_4 at (3 + 4) % 6 = 1.
        for (int s = 0; s < 11; ++s) training[plume::fmt("skill_%d", s)] = (o + s) % 6;
        Array equipped{"skill_1", "skill_4", "skill_7", "skill_9"};
        officers[plume::fmt("officer_%d", o)] = Dictionary{{"weapon", "service_pistol"},
                                                           {"tool", "flashlight"},
                                                           {"special", "radio"},
                                                           {"uniform", plume::fmt("uniform_%d", o % 5)},
                                                           {"class_slots", Array{"guard", "medic", "", ""}},
                                                           {"training", training},
                                                           {"equipped_skills", equipped},
                                                           {"xp", 1200 + o * 77},
                                                           {"level", 4 + o % 9}};
    }
    save["officer_loadouts"] = officers;
    Dictionary achievements;
    // Every third achievement, starting with 0, stays locked, which leaves 80 of the 120 unlocked.
    for (int i = 0; i < 120; ++i)
        achievements[plume::fmt("achievement_%d", i)] = Dictionary{{"unlocked", i % 3 != 0}, {"at", 1767000000 + i}};
    save["achievements"] = achievements;
    Array runs;
    // The values vary from run to run so that the entries aren't identical: elapsed falls from 180
    // to 128 seconds, and 27 of the 105 runs, those with i divisible by 4, carry a failure reason.
    for (int i = 0; i < 105; ++i)
        runs.push_back(Dictionary{{"mode", "standard"},
                                  {"map", "corvane_plaza"},
                                  {"difficulty", "crime"},
                                  {"elapsed", 180.0 - i * 0.5},
                                  {"kills", 80 + i},
                                  {"credits", 900 + 13 * i},
                                  {"failure_reason", i % 4 == 0 ? "OVERRUN" : ""}});
    save["recent_runs"] = runs;
    return save;
}

// Writes the realistic save over and over into a fresh temp folder with the given file steps.
void write_save_repeatedly(benchmark::State& state, const MarrowbyPersistence::FileOps& ops) {
    namespace fs = std::filesystem;
    // Must be a modifiable string: mkdtemp overwrites the six X characters in place, and from then
    // on pattern holds the name of the real folder.
    std::string pattern = (fs::temp_directory_path() / "marrowby-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string path = pattern + "/marrowby_save.json";
    // Built once before the loop, so the cost of assembling the record isn't timed.
    const Dictionary save = realistic_save();
    for (auto _ : state) {
        // Each iteration writes to the same path, so from the second one on a save is already
        // there, as it is for a player who saves again.
        if (!MarrowbyPersistence::write_dictionary(path, save, ops)) {
            state.SkipWithError("write failed");
            // SkipWithError doesn't leave the loop by itself. Using break rather than return lets
            // the function go on to remove the temp folder.
            break;
        }
    }
    // The size of the record as json_write gives it, worked out after the timed loop. It lets a
    // reader relate the time to the amount of data.
    state.counters["bytes"] = static_cast<double>(plume::json_write(plume::Variant(save)).size());
    fs::remove_all(pattern);
}

void BM_write_dictionary_save(benchmark::State& state) {
    write_save_repeatedly(state, MarrowbyPersistence::FileOps::posix());
}
// Waiting for the disk uses hardly any CPU time, so wall-clock time is what gets reported and what
// decides the number of iterations.
BENCHMARK(BM_write_dictionary_save)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same write without any sync, to show what durability costs.
void BM_write_dictionary_save_unsynced(benchmark::State& state) {
    // Starts from the real steps and replaces only the two syncs. All else stays equal, so the gap
    // between the two benchmarks is the price of syncing. Both replacements report success, since
    // a failed step would end the run with an error.
    MarrowbyPersistence::FileOps ops = MarrowbyPersistence::FileOps::posix();
    ops.sync = [](int) { return true; };
    ops.sync_folder = [](const std::string&) { return true; };
    write_save_repeatedly(state, ops);
}
BENCHMARK(BM_write_dictionary_save_unsynced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
