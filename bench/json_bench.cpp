// Plume's JSON against nlohmann-json on the same ~50 kB save-shaped record, side by side.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "plume/json.hpp"
#include "plume/variant.hpp"

using namespace plume;

namespace {

// Shaped like a save: a header, an officer with an inventory, visited rooms keyed by id and a
// journal of lines with quotes, escapes and non-ASCII text. Floats are chosen so both libraries
// write the same digits, which the setup checks.
Dictionary save_like_record(size_t target_bytes) {
    Dictionary save;
    save["format"] = "marrowby-save";
    save["version"] = 14;
    save["created_unix"] = int64_t{1717243200};
    save["seed"] = int64_t{-8123456789012};
    save["hardcore"] = false;
    Dictionary officer;
    officer["name"] = "Zoë \"Night Owl\" Kowalczyk";
    officer["hp"] = 87.5;
    officer["max_hp"] = 120;
    officer["pos"] = Array{412.25, -96.75};
    officer["speed"] = 1.0e-3;
    officer["tags"] = Array{"veteran", "nachtwache", "夜勤"};
    Array inventory;
    for (int i = 0; i < 24; ++i)
        inventory.push_back(Dictionary{{"id", "item_" + std::to_string(i)},
                                       {"count", i * 3},
                                       {"weight", 0.125 * i},
                                       {"equipped", i % 5 == 0},
                                       {"note", i % 4 == 0 ? Variant() : Variant("café\tcrème\n")}});
    officer["inventory"] = inventory;
    save["officer"] = officer;
    Dictionary rooms;
    Array journal;
    save["rooms"] = rooms;
    save["journal"] = journal;
    for (int i = 0; json_write(save).size() < target_bytes; ++i) {
        rooms["room_" + std::to_string(i)] =
            Dictionary{{"visited", true},
                       {"cleared", i % 3 == 0},
                       {"enemies_left", i % 7},
                       {"time_spent", 12.5 + i},
                       {"doors", Array{"north", "east", i % 2 ? "south" : "west"}},
                       {"loot", Array{Dictionary{{"kind", "coin"}, {"value", 25}, {"at", Array{3.5, 7.25}}},
                                      Dictionary{{"kind", "key"}, {"value", 1}, {"at", Array{-1.0, 0.5}}}}}};
        journal.push_back("Day " + std::to_string(i) + ": the \\ lamp said \"wait\" — über-quiet, ½ moon \x01");
    }
    return save;
}

const Dictionary& record() {
    static const Dictionary r = save_like_record(50000);
    return r;
}

const std::string& record_text() {
    static const std::string text = json_write(record());
    return text;
}

void BM_PlumeWrite(benchmark::State& state) {
    const Variant v = record();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json_write(v);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlumeWrite);

// nlohmann::json keeps its keys sorted, so its text is checked against plume's sorted form.
template <class Json>
void nlohmann_write(benchmark::State& state, const std::string& plume_text) {
    const Json j = Json::parse(record_text());
    if (j.dump() != plume_text) {
        state.SkipWithError("nlohmann writes other text than plume: the comparison would be unfair");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = j.dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_NlohmannWrite(benchmark::State& state) {
    nlohmann_write<nlohmann::json>(state, json_write_canonical(record()));
}
BENCHMARK(BM_NlohmannWrite);
void BM_NlohmannOrderedWrite(benchmark::State& state) { nlohmann_write<nlohmann::ordered_json>(state, record_text()); }
BENCHMARK(BM_NlohmannOrderedWrite);

void BM_PlumeParse(benchmark::State& state) {
    const std::string& text = record_text();
    for (auto _ : state) {
        JsonParseResult r = json_parse(text);
        if (!r.ok) {
            state.SkipWithError("plume refused the record");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlumeParse);

template <class Json>
void nlohmann_parse(benchmark::State& state) {
    const std::string& text = record_text();
    for (auto _ : state) {
        Json j = Json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            state.SkipWithError("nlohmann refused the record");
            return;
        }
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) { nlohmann_parse<nlohmann::json>(state); }
BENCHMARK(BM_NlohmannParse);
void BM_NlohmannOrderedParse(benchmark::State& state) { nlohmann_parse<nlohmann::ordered_json>(state); }
BENCHMARK(BM_NlohmannOrderedParse);

}  // namespace

BENCHMARK_MAIN();
