// The authority world on the authored yard fixture: the clear segment, the waypoint search cold
// (grid built) and warm (cached step), one movement input and one hit; and the step of a full
// nightmare lobby, with its mean and 99th percentile; state packets for its members, full and
// delta, with their encoded sizes, and the full packet of a plaza shift with its first wave alive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "plume/clock.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"
#include "server/marrowby_server.hpp"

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
    world->put_enemy(marrowby::authority::Enemy::from_record(Dictionary{{"uid", int64_t(1)},
                                                                        {"room", "yard"},
                                                                        {"pos", Vector2(600, 640)},
                                                                        {"hp", 1e15},
                                                                        {"max_hp", 1e15},
                                                                        {"radius", 18.0}}));
    const marrowby::protocol::Action::Message hit = marrowby::protocol::EnemyDamage{1, 30.0, std::nullopt};
    for (auto _ : state) {
        world->player(1)->cooldowns.clear();
        benchmark::DoNotOptimize(world->handle_action(1, hit));
    }
}
BENCHMARK(BM_HitAt300);

// Four officers (or fewer) in two rooms of the yard, mode "endless", stepped until `alive` enemies
// are, their health topped up so the shift never ends.
std::unique_ptr<AuthorityRuntime> yard_lobby(const std::shared_ptr<plume::TestClock>& clock, int members,
                                             const std::string& difficulty, size_t alive) {
    auto world = make_world(clock);
    world->configure("bench-lobby", Dictionary{{"map", MAP}, {"game_mode", "endless"}, {"difficulty", difficulty}}, 42);
    const Vector2 spots[4] = {Vector2(300, 600), Vector2(420, 600), Vector2(640, 430), Vector2(800, 300)};
    for (int64_t id = 1; id <= members; ++id) {
        world->add_player(id, "Bench", id == 1 ? "host" : "player", Dictionary{{"left", "pistol"}}, id);
        world->player(id)->pos = spots[id - 1];
        if (id > 2) world->player(id)->room = "hall";
    }
    for (int i = 0; i < 60 * 60 && world->enemy_list().size() < alive; ++i) {
        for (int64_t id = 1; id <= members; ++id) world->player(id)->hp = 110.0;
        world->step(1.0 / 60.0);
    }
    return world;
}

// The nightmare lobby, stepped until its first wave's 42 are alive.
std::unique_ptr<AuthorityRuntime> nightmare_lobby(const std::shared_ptr<plume::TestClock>& clock, int members) {
    return yard_lobby(clock, members, "nightmare_raid", size_t(members > 2 ? 42 : 22));
}

// The mean and 99th percentile of timed steps, and the enemies alive.
void step_counters(benchmark::State& state, std::vector<double>& micros, size_t enemies) {
    std::sort(micros.begin(), micros.end());
    double sum = 0.0;
    for (const double m : micros) sum += m;
    state.counters["enemies"] = double(enemies);
    state.counters["mean_us"] = micros.empty() ? 0.0 : sum / double(micros.size());
    state.counters["p99_us"] = micros.empty() ? 0.0 : micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Four officers in two rooms of the yard on "nightmare_raid", mode "endless" (room limit 22, first
// wave goal 42); their health is topped up so the shift never ends. Timed once the 42 are alive.
void BM_StepNightmareLobby(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = std::make_unique<AuthorityRuntime>();
    world->set_clock(clock);
    const std::string path = std::string(MARROWBY_SOURCE_DIR) + "/tests/fixtures/maps/authority_yard/map.json";
    world->map_library().inject_map_for_tests(
        MAP, plume::json_parse_value(plume::read_text_file(path).value_or("")).as_dictionary());
    world->configure("bench-lobby",
                     Dictionary{{"map", MAP}, {"game_mode", "endless"}, {"difficulty", "nightmare_raid"}}, 42);
    const Vector2 spots[4] = {Vector2(300, 600), Vector2(420, 600), Vector2(640, 430), Vector2(800, 300)};
    for (int64_t id = 1; id <= 4; ++id) {
        world->add_player(id, "Bench", id == 1 ? "host" : "player", Dictionary{{"left", "pistol"}}, id);
        world->player(id)->pos = spots[id - 1];
        if (id > 2) world->player(id)->room = "hall";
    }
    auto top_up = [&] {
        for (int64_t id = 1; id <= 4; ++id) world->player(id)->hp = 110.0;
    };
    constexpr double DT = 1.0 / 60.0;
    for (int i = 0; i < 60 * 60 && world->enemy_list().size() < 42; ++i) {
        top_up();
        world->step(DT);
    }
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        top_up();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world->step(DT));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    step_counters(state, micros, world->enemy_list().size());
    state.counters["finished"] = world->is_finished() ? 1.0 : 0.0;
}
BENCHMARK(BM_StepNightmareLobby)->Iterations(20000);

// ---- state packets ----

size_t encoded_size(const marrowby::protocol::StatePacket& packet) {
    return plume::encode_bytes(plume::Variant(packet.encode())).bytes.size();
}

// One packet per iteration, for the members in turn; the sizes are of member 1's packet.
void snapshot_bench(benchmark::State& state, bool full) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = nightmare_lobby(clock, 4);
    int64_t member = 0;
    for (auto _ : state) benchmark::DoNotOptimize(world->snapshot_for(1 + (member++ & 3), full));
    const marrowby::protocol::StatePacket packet = world->snapshot_for(1, full);
    state.counters["enemies"] = double(world->enemy_list().size());
    state.counters["bytes"] = double(encoded_size(packet));
    state.counters["json_bytes"] = double(plume::json_compact_size(plume::Variant(packet.encode())));
}
void BM_SnapshotFull(benchmark::State& state) { snapshot_bench(state, true); }
void BM_SnapshotDelta(benchmark::State& state) { snapshot_bench(state, false); }
BENCHMARK(BM_SnapshotFull);
BENCHMARK(BM_SnapshotDelta);

// The delta's size at each enemy-motion limit, for a lobby of one member and of four.
void BM_DeltaSizeByLimit(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = nightmare_lobby(clock, int(state.range(1)));
    const int64_t limit = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(world->snapshot_for(1, false, limit));
    const marrowby::protocol::StatePacket packet = world->snapshot_for(1, false, limit);
    state.counters["rows"] = double(packet.state.world->enemy_motion->size());
    state.counters["bytes"] = double(encoded_size(packet));
    state.counters["json_bytes"] = double(plume::json_compact_size(plume::Variant(packet.encode())));
}
BENCHMARK(BM_DeltaSizeByLimit)->ArgsProduct({{8, 6, 4, 2, 0}, {1, 4}});

// A lobby step as the server node runs it: the world's step, then on every 3rd tick a delta for
// each of the four (native) members and on every 20th a full packet for each, every packet
// assembled from what the members share (built once per send) and encoded once, as they would go
// out. The mean and 99th percentile per step, on "nightmare_raid" (42 enemies) and on "standard"
// (the load run's shifts). Goal: a mean within 80 us on "standard".
void BM_LobbyStepStreamed(benchmark::State& state) {
    const bool nightmare = state.range(0) != 0;
    auto clock = std::make_shared<plume::TestClock>();
    auto world = yard_lobby(clock, 4, nightmare ? "nightmare_raid" : "standard", nightmare ? 42 : 14);
    auto top_up = [&] {
        for (int64_t id = 1; id <= 4; ++id) world->player(id)->hp = 110.0;
    };
    constexpr double DT = 1.0 / 60.0;
    using Server = marrowby::MarrowbyServer;
    std::vector<uint8_t> out;
    size_t bytes_sent = 0, packets = 0;
    int64_t packet_sequence = 0;
    const auto send = [&](bool full) {
        const Server::SharedState shared = Server::_shared_state(*world, full);
        if (!full) ++packet_sequence;
        for (int64_t id = 1; id <= 4; ++id) {
            size_t json_bound = 0;
            const auto record =
                Server::_member_packet(*world, id, shared, {"bench-lobby", 0, packet_sequence}, true, out, json_bound);
            if (!record) continue;
            bytes_sent += out.size();
            ++packets;
        }
    };
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        top_up();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world->step(DT));
        if (world->tick() % 3 == 0) send(false);
        if (world->tick() % 20 == 0) send(true);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    step_counters(state, micros, world->enemy_list().size());
    state.counters["bytes_per_packet"] = packets ? double(bytes_sent) / double(packets) : 0.0;
}
BENCHMARK(BM_LobbyStepStreamed)->Arg(0)->Arg(1)->Iterations(12000);

// Four officers on the authored plaza at "standard", spread over four rooms so the first wave's
// 20 can be alive at once (7 a room); the size of one full packet.
void BM_PlazaFullSnapshot(benchmark::State& state) {
    auto clock = std::make_shared<plume::TestClock>();
    auto world = std::make_unique<AuthorityRuntime>();
    world->set_clock(clock);
    const std::string path = std::string(MARROWBY_SOURCE_DIR) + "/assets/maps/corvane_plaza/map.json";
    world->map_library().inject_map_for_tests(
        "corvane_plaza", plume::json_parse_value(plume::read_text_file(path).value_or("")).as_dictionary());
    world->configure("bench-plaza",
                     Dictionary{{"map", "corvane_plaza"}, {"game_mode", "standard"}, {"difficulty", "standard"}}, 42);
    const plume::Array rooms = world->map_library().get_map("corvane_plaza").get("rooms").dict().keys();
    for (int64_t id = 1; id <= 4; ++id) {
        world->add_player(id, "Bench", id == 1 ? "host" : "player", Dictionary{{"left", "pistol"}}, id);
        const std::string room = rooms[size_t(id - 1) % rooms.size()].as_text();
        world->player(id)->room = room;
        world->player(id)->pos =
            world->_safe_map_position(room, world->map_library().get_room_spawn("corvane_plaza", room), 20);
    }
    for (int i = 0; i < 60 * 120 && world->enemy_list().size() < 20 && !world->is_finished(); ++i) {
        for (int64_t id = 1; id <= 4; ++id) world->player(id)->hp = 110.0;
        world->step(1.0 / 60.0);
    }
    for (auto _ : state) benchmark::DoNotOptimize(world->snapshot_for(1, true));
    const marrowby::protocol::StatePacket packet = world->snapshot_for(1, true);
    state.counters["enemies"] = double(world->enemy_list().size());
    state.counters["bytes"] = double(encoded_size(packet));
    state.counters["json_bytes"] = double(plume::json_compact_size(plume::Variant(packet.encode())));
}
BENCHMARK(BM_PlazaFullSnapshot);

}  // namespace

BENCHMARK_MAIN();
