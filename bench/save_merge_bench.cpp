// What loading a well-played save costs once its text is parsed: merge_save of a ~30 kB record
// shaped by the save schema into a fresh copy of the defaults, normalisers and migrations included.
#include <benchmark/benchmark.h>

#include "plume/format.hpp"
#include "plume/json.hpp"
#include "runtime/runtime.hpp"
#include "save_fixture.hpp"

namespace {

using plume::Array;
using plume::Dictionary;

// The content and equipment answers the merge asks for, without the missing-operation log lines.
class MergeRuntime : public marrowby::RuntimeChaos {
public:
    bool officer_is_available(const std::string& id) override {
        return save_data.get("owned_skins").as_array().has(id);
    }
    bool item_is_available(const std::string& id) override { return save_data.get("owned_items").as_array().has(id); }
    std::string get_item_category(const std::string& id) override {
        for (const plume::Variant& row : shop_items)
            if (row.dict().get("id").as_string() == id) return row.dict().get("category", "empty").as_string();
        return "empty";
    }
    bool has_special_equipment(const std::string& id) override {
        return save_data.get("loadout").dict().get("special", "").as_string() == id;
    }
};

Array ids_of(const Array& table, const char* key = "id") {
    Array out;
    for (const plume::Variant& row : table) out.push_back(row.dict().get(key));
    return out;
}

Dictionary well_played_save(const MergeRuntime& rt) {
    Dictionary save = rt.save_data_defaults.duplicate(true);
    save["credits"] = 48210;
    save["owned_skins"] = ids_of(rt.skins);
    save["owned_items"] = ids_of(rt.shop_items);
    save["selected_skin"] = "knight";
    Array receipts, discovered, achievements;
    for (int i = 0; i < 256; ++i)
        receipts.push_back(plume::fmt("player-7f3a9c%02d-e41b|match-2026-12-%04d|crate_%d", i % 4, i / 9, i));
    for (int i = 0; i < 300; ++i) discovered.push_back(plume::fmt("database_entry_%03d", i));
    for (int i = 0; i < 110; ++i) achievements.push_back(plume::fmt("achievement_%d", i));
    save["multiplayer_crate_receipts"] = receipts;
    save["discovered_database"] = discovered;
    save["achievements_unlocked"] = achievements;
    save["difficulty_clears"] = Array{"weenie", "standard", "understaffed", "crime"};
    bench_saves::fill_officer_records(save, rt);
    Dictionary stats = save["stats"].as_dictionary();
    for (size_t i = 0; i < stats.size(); ++i) stats.value_at(i) = int64_t(i * 137);
    // Read back from text, as the loader hands it over: every number a real.
    return plume::json_parse_value(plume::json_write(plume::Variant(save))).as_dictionary();
}

void BM_merge_save_full(benchmark::State& state) {
    MergeRuntime rt;
    const Dictionary stored = well_played_save(rt);
    for (auto _ : state) {
        rt.save_data = rt.save_data_defaults.duplicate(true);
        rt.merge_save(stored);
        benchmark::DoNotOptimize(rt.save_data.size());
    }
    state.counters["bytes"] = double(plume::json_write(plume::Variant(stored)).size());
}
BENCHMARK(BM_merge_save_full)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
