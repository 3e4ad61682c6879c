// The authority world on the authored yard fixture: the clear segment, the waypoint search cold
// (grid built) and warm (cached step), one movement input and one hit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "plume/files.hpp"
#include "plume/json.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace {

using marrowby::authority::AuthorityRuntime;
using plume::Dictionary;
using plume::Vector2;

const std::string MAP = "authority_yard";

std::unique_ptr<AuthorityRuntime> make_world(int64_t* clock_ms) {
    auto world = std::make_unique<AuthorityRuntime>();
    world->set_clock([clock_ms] { return *clock_ms; }, [] { return int64_t(1700000000); });
    const std::string path = std::string(MARROWBY_SOURCE_DIR) + "/tests/fixtures/maps/authority_yard/map.json";
    world->map_library().inject_map_for_tests(
        MAP, plume::json_parse_value(plume::read_text_file(path).value_or("")).as_dictionary());
    world->configure("bench-lobby", Dictionary{{"map", MAP}}, 42);
    return world;
}

void BM_SegmentClear600(benchmark::State& state) {
    int64_t now = 0;
    auto world = make_world(&now);
    const Vector2 from(100, 640), to(700, 640);
    for (auto _ : state) benchmark::DoNotOptimize(world->_segment_clear("yard", from, to, 2));
}
BENCHMARK(BM_SegmentClear600);

// Every iteration a fresh world: the grid of the room and radius is built, then the route searched.
void BM_WaypointCold(benchmark::State& state) {
    int64_t now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = make_world(&now);
        state.ResumeTiming();
        benchmark::DoNotOptimize(world->_navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 12));
    }
}
BENCHMARK(BM_WaypointCold);

void BM_WaypointWarm(benchmark::State& state) {
    int64_t now = 0;
    auto world = make_world(&now);
    world->_navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(world->_navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 12));
}
BENCHMARK(BM_WaypointWarm);

void BM_ApplyPlayerState(benchmark::State& state) {
    int64_t now = 0;
    auto world = make_world(&now);
    world->add_player(1, "Bench", "host", Dictionary{{"left", "pistol"}}, 1);
    int64_t sequence = 0;
    const Dictionary inputs[2] = {
        Dictionary{{"room", "yard"}, {"x", 650.0}, {"y", 430.0}, {"facing", "left"}, {"transition_serial", 0}},
        Dictionary{{"room", "yard"}, {"x", 640.0}, {"y", 430.0}, {"facing", "right"}, {"transition_serial", 0}}};
    for (auto _ : state) {
        now += 50;
        ++sequence;
        world->apply_player_state(1, sequence, inputs[sequence & 1]);
    }
}
BENCHMARK(BM_ApplyPlayerState);

void BM_HitAt300(benchmark::State& state) {
    int64_t now = 0;
    auto world = make_world(&now);
    world->add_player(1, "Bench", "host", Dictionary{{"left", "pistol"}}, 1);
    world->player(1)->pos = Vector2(300, 640);
    world->enemies()["1"] = Dictionary{{"uid", int64_t(1)}, {"room", "yard"}, {"pos", Vector2(600, 640)},
                                       {"hp", 1e15},        {"max_hp", 1e15}, {"radius", 18.0}};
    const Dictionary hit{{"kind", "enemy_damage"}, {"uid", int64_t(1)}, {"amount", 30.0}};
    for (auto _ : state) {
        world->player(1)->cooldowns.clear();
        benchmark::DoNotOptimize(world->handle_action(1, hit));
    }
}
BENCHMARK(BM_HitAt300);

}  // namespace

BENCHMARK_MAIN();
