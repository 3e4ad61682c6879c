// The co-op client's replication on its hot paths: a full world of 40 enemies through the payload
// handler (decode, codec and merge), a delta of 8 motion rows, and one frame of smoothing with
// three teammates and 40 enemies. Goals: 150 µs, 20 µs and 20 µs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plume/clock.hpp"
#include "plume/format.hpp"
#include "runtime/runtime.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Times a co-op client taking in replicated state and smoothing it, on a runtime set up as a
// client in a running game. Payload builders make the dictionaries a server would send, and they
// are built before the timed loops so that only the runtime's own work is measured. The delta and
// smoothing benchmarks first apply a full world at tick 1, because motion rows and smoothing need
// enemies to act on. The full-world and smoothing benchmarks check the resulting counts after the
// loop, so a payload that had no effect is reported as an error and not as a fast time.
struct Bench : marrowby::RuntimeChaos {
    Bench() {
        clock = std::make_shared<plume::TestClock>();
        mp_client_id = "acct:1";
        mp_in_lobby = true;
        mp_game_active = true;
        screen = "game";
        // Enemies, reports, pickups, motion rows and teammates below all name this same room;
        // change them together.
        current_room = "lobby";
    }
};

// An enemy as the authority encodes it in a full state: positions as "__v2".
Dictionary encoded_enemy(int64_t uid) {
    // Lays the enemies out in rows of ten: uid / 10 is an integer division, so uid 27 gets x = 100
    // + 7 * 90 = 730 and y = 120 + 2 * 110 = 340.
    const double x = 100.0 + double(uid % 10) * 90.0, y = 120.0 + double(uid / 10) * 110.0;
    return Dictionary{{"uid", uid},
                      {"type", uid % 3 == 0 ? "raccoon" : "trespasser"},
                      {"room", "lobby"},
                      {"pos", Dictionary{{"__v2", Array{x, y}}}},
                      {"hp", 30.0},
                      {"max_hp", 30.0},
                      {"speed", 92.0},
                      {"damage", 8.0},
                      {"radius", 18.0},
                      {"boss", false},
                      {"touch_cd", 0.0},
                      {"flash", 0.0},
                      {"dazed", 0.0},
                      {"phase", 0.0},
                      {"nav_point", Dictionary{{"__v2", Array{x + 10.0, y}}}},
                      {"stuck_timer", 0.0},
                      {"windup_remaining", 0.0},
                      {"windup_duration", 0.3}};
}

Dictionary full_world_payload(int64_t tick) {
    Array enemies;
    for (int64_t uid = 0; uid < 40; ++uid) enemies.push_back(encoded_enemy(uid));
    Array reports, pickups;
    // Reports and pickups both take uids 0 to 5, which enemies use too; the three kinds travel in
    // separate lists.
    for (int i = 0; i < 6; ++i) {
        reports.push_back(Dictionary{{"uid", int64_t(i)},
                                     {"room", "lobby"},
                                     {"value", 4.0},
                                     {"pos", Dictionary{{"__v2", Array{50.0 * i, 60.0}}}}});
        pickups.push_back(Dictionary{{"uid", int64_t(i)},
                                     {"room", "lobby"},
                                     {"type", "donut"},
                                     {"pos", Dictionary{{"__v2", Array{60.0 * i, 80.0}}}}});
    }
    // With "delta" false and every list present, this is a whole world; tick 1 gives an elapsed
    // time of 1/60 s.
    const Dictionary world{{"authoritative", true},
                           {"server_tick", tick},
                           {"delta", false},
                           {"elapsed", double(tick) / 60.0},
                           {"enemies", enemies},
                           {"reports", reports},
                           {"pickups", pickups},
                           {"room_crates", Dictionary{{"lobby", Array{}}}},
                           {"encounter", Dictionary{{"phase", "wave"}, {"wave", 2}, {"kills", 3}, {"goal", 14}}}};
    return Dictionary{{"kind", "world_snapshot"}, {"world", world}};
}

Dictionary delta_payload(int64_t tick) {
    Array rows;
    // Rows carry values by position with no keys, so their order is part of the format. Uids 0 to
    // 7 are all in the full world, and x depends on the tick: tick 2 gives 102.
    for (int64_t uid = 0; uid < 8; ++uid)
        rows.push_back(
            Array{uid, 100.0 + double(tick % 7), 120.0, 30.0, 30.0, "lobby", "trespasser", 0.0, 0.3, 18.0, false});
    const Dictionary world{{"authoritative", true},
                           {"server_tick", tick},
                           {"delta", true},
                           {"elapsed", double(tick) / 60.0},
                           {"enemy_motion", rows}};
    return Dictionary{{"kind", "world_snapshot"}, {"world", world}};
}

void BM_FullWorldOf40Enemies(benchmark::State& state) {
    Bench rt;
    int64_t tick = 1;
    // Applied once untimed, so that the first timed pass already finds the 40 enemies in place.
    rt.handle_multiplayer_game_payload("server", Variant(full_world_payload(tick)));
    const Variant payload(full_world_payload(1));
    for (auto _ : state) {
        // Same tick each time: an equal world is applied again, so every pass merges all 40.
        rt.handle_multiplayer_game_payload("server", payload);
        // Reading the size through DoNotOptimize keeps the compiler from treating the result as
        // unused.
        benchmark::DoNotOptimize(rt.enemies.size());
    }
    if (rt.enemies.size() != 40) state.SkipWithError("the world was not applied");
}

// The same world handed straight to the apply step: what the decode and the cleaning add above it.
void BM_FullWorldApplyOnly(benchmark::State& state) {
    Bench rt;
    // Taken out of its payload once, before the loop, so building and lookup are not timed.
    // Nothing is applied beforehand: the first pass meets an empty world, later ones the enemies
    // it left.
    const plume::Dictionary world = full_world_payload(1).get("world").as_dictionary();
    for (auto _ : state) {
        rt.mp_apply_world_snapshot(world);
        benchmark::DoNotOptimize(rt.enemies.size());
    }
}

void BM_DeltaOf8Rows(benchmark::State& state) {
    Bench rt;
    rt.handle_multiplayer_game_payload("server", Variant(full_world_payload(1)));
    // Tick 2 follows the full world's tick 1.
    const Variant payload(delta_payload(2));
    for (auto _ : state) {
        rt.handle_multiplayer_game_payload("server", payload);
        benchmark::DoNotOptimize(rt.enemies.size());
    }
}

void BM_SmoothingFrame3Teammates40Enemies(benchmark::State& state) {
    Bench rt;
    rt.handle_multiplayer_game_payload("server", Variant(full_world_payload(1)));
    for (int i = 0; i < 3; ++i) {
        // Gives acct:2, acct:3 and acct:4, none equal to the client's own acct:1. The id is both
        // the sender and the payload's "id".
        const std::string id = plume::format("acct:%d", {i + 2});
        rt.handle_multiplayer_game_payload(id, Variant(Dictionary{{"kind", "player_state"},
                                                                  {"id", id},
                                                                  {"room", "lobby"},
                                                                  {"x", 200.0 + 40 * i},
                                                                  {"y", 300.0},
                                                                  {"facing", "left"},
                                                                  {"hp", 100.0},
                                                                  {"max_hp", 100.0}}));
    }
    // Time is passed in by hand, in whole milliseconds: 16 a frame beside a step of 1/60 s. No
    // payload arrives inside the loop, so only time moves on.
    int64_t now_ms = 16;
    for (auto _ : state) {
        rt.mp_smooth_remote_players(1.0 / 60.0, now_ms);
        rt.mp_smooth_authoritative_world(1.0 / 60.0);
        now_ms += 16;
    }
    if (rt.mp_remote_players.size() != 3) state.SkipWithError("the teammates were not made");
}

// With --benchmark_repetitions, the fastest pass beside the median.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Microseconds, the unit of the goals at the top.
BENCHMARK(BM_FullWorldOf40Enemies)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_FullWorldApplyOnly)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_DeltaOf8Rows)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_SmoothingFrame3Teammates40Enemies)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

// Defines main, which runs the benchmarks registered above; the other bench files define their
// own, so each builds as a separate program.
BENCHMARK_MAIN();
