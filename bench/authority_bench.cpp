// The authority world on the authored yard fixture: the clear segment, the waypoint search cold
// (grid built) and warm (cached step), one movement input and one hit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "plume/clock.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace {

using marrowby::authority::AuthorityRuntime;
using plume::Dictionary;
using plume::Vector2;

const std::string MAP = "authority_yard";

std::unique_ptr<AuthorityRuntime> make_world(const std::shared_ptr<plume::TestClock>& clock) {
    auto world = std::make_unique<AuthorityRuntime>();
    world->set_clock(clock);
    const std::string path = std::string(MARROWBY_SOURCE_DIR) + "/tests/fixtures/maps/authority_yard/map.json";
    world->map_library().inject_map_for_tests(
        MAP, plume::json_parse_value(plume::read_text_file(path).value_or("")).as_dictionary());
    world->configure("bench-lobby", Dictionary{{"map", MAP}}, 42);
    return world;
}

void BM_SegmentClear600(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = make_world(clock);
    const Vector2 from(100, 640), to(700, 640);
    for (auto _ : state) benchmark::DoNotOptimize(world->_segment_clear("yard", from, to, 2));
}
BENCHMARK(BM_SegmentClear600);

// Every iteration a fresh world: the grid of the room and radius is built, then the route searched.
void BM_WaypointCold(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    for (auto _ : state) {
        state.PauseTiming();
        auto world = make_world(clock);
        state.ResumeTiming();
        benchmark::DoNotOptimize(world->_navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 12));
    }
}
BENCHMARK(BM_WaypointCold);

void BM_WaypointWarm(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = make_world(clock);
    world->_navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(world->_navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 12));
}
BENCHMARK(BM_WaypointWarm);

void BM_ApplyPlayerState(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = make_world(clock);
    world->add_player(1, "Bench", "host", Dictionary{{"left", "pistol"}}, 1);
    int64_t sequence = 0;
    // Decoded inputs, as the server node hands them over.
    const marrowby::protocol::PlayerState inputs[2] = {{"yard", 650.0, 430.0, "left", false, 0},
                                                       {"yard", 640.0, 430.0, "right", false, 0}};
    for (auto _ : state) {
        clock->advance_ms(50);
        ++sequence;
        world->apply_player_state(1, sequence, inputs[sequence & 1]);
    }
}
BENCHMARK(BM_ApplyPlayerState);

void BM_HitAt300(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = make_world(clock);
    world->add_player(1, "Bench", "host", Dictionary{{"left", "pistol"}}, 1);
    world->player(1)->pos = Vector2(300, 640);
    world->enemies()["1"] = Dictionary{{"uid", int64_t(1)}, {"room", "yard"}, {"pos", Vector2(600, 640)},
                                       {"hp", 1e15},        {"max_hp", 1e15}, {"radius", 18.0}};
    const marrowby::protocol::Action::Message hit = marrowby::protocol::EnemyDamage{1, 30.0, std::nullopt};
    for (auto _ : state) {
        world->player(1)->cooldowns.clear();
        benchmark::DoNotOptimize(world->handle_action(1, hit));
    }
}
BENCHMARK(BM_HitAt300);

}  // namespace

BENCHMARK_MAIN();
