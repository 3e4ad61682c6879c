// World geometry: collision moves, the navigation grid, safe placement and enemy separation, over
// a generated map whose rooms hold 30 or 40 colliders of every shape.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/map_library.hpp"
#include "runtime/runtime.hpp"
#include "plume/json.hpp"
#include "plume/random.hpp"
#include "plume/resources.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// A room of `count` colliders: walls on the four sides, then a grid of shelves, coolers, pillars
// and polygons with aisles between them; one door on the left.
Dictionary make_room(int count) {
    Array colliders{
        Dictionary{{"name", "top_wall"}, {"rect", Array{38, 105, 1204, 20}}},
        Dictionary{{"name", "bottom_wall"}, {"rect", Array{38, 660, 1204, 20}}},
        Dictionary{{"name", "left_wall"}, {"rect", Array{38, 105, 20, 575}}},
        Dictionary{{"name", "right_wall"}, {"rect", Array{1222, 105, 20, 575}}},
    };
    for (int i = 0; static_cast<int>(colliders.size()) < count; ++i) {
        const double x = 130 + (i % 9) * 120, y = 170 + (i / 9) * 110;
        if (i % 4 == 1) {
            colliders.push_back(Dictionary{{"shape", "circle"}, {"center", Array{x + 20, y + 20}}, {"radius", 18}});
        } else if (i % 4 == 3) {
            colliders.push_back(Dictionary{{"name", "planter"},
                                           {"shape", "polygon"},
                                           {"points", Array{Array{x, y}, Array{x + 44, y}, Array{x + 50, y + 30},
                                                            Array{x + 22, y + 46}, Array{x - 6, y + 30}}}});
        } else {
            colliders.push_back(
                Dictionary{{"name", i % 8 == 0 ? "Walk_In_Cooler" : "shelf"}, {"rect", Array{x, y, 44, 40}}});
        }
    }
    return Dictionary{{"collision_mode", "shapes_v2"},
                      {"doors", Array{Dictionary{{"rect", Array{38, 360, 20, 80}}, {"to_room", "r40"}}}},
                      {"colliders", colliders}};
}

struct World {
    std::filesystem::path root;
    World() {
        char tmpl[] = "/tmp/marrowby_world_bench_XXXXXX";
        root = ::mkdtemp(tmpl);
        const Dictionary map{{"start_room", "r30"},
                             {"rooms", Dictionary{{"r30", make_room(30)}, {"r40", make_room(40)}}}};
        std::filesystem::create_directories(root / "assets" / "maps" / "bench_map");
        FILE* f = std::fopen((root / "assets" / "maps" / "bench_map" / "map.json").c_str(), "wb");
        const std::string text = plume::json_write(map);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        plume::set_resources_dir(root.string());
    }
    ~World() {
        plume::set_resources_dir("");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

std::shared_ptr<marrowby::Runtime> make_runtime(const std::string& room) {
    static World world;
    auto rt = std::make_shared<marrowby::Runtime>();
    rt->selected_map = "bench_map";
    rt->current_room = room;
    rt->map_lib->get_map("bench_map");
    return rt;
}

std::string room_for(int colliders) { return colliders >= 40 ? "r40" : "r30"; }

// A 200-unit move that brushes a shelf row and slides along it.
void BM_ResolveMapCollision(benchmark::State& state) {
    auto rt = make_runtime(room_for(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(rt->resolve_map_collision({90, 240}, {290, 250}, 20));
}
BENCHMARK(BM_ResolveMapCollision)->Arg(30)->Arg(40);

// One free single-step test: the body check of every moving thing each frame.
void BM_IsPositionBlocked(benchmark::State& state) {
    auto rt = make_runtime(room_for(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(rt->is_position_blocked({600, 400}, 20));
}
BENCHMARK(BM_IsPositionBlocked)->Arg(30)->Arg(40);

// The same test alternating between two rooms: the room lookup itself is not remembered across calls.
void BM_IsPositionBlockedTwoRooms(benchmark::State& state) {
    auto rt = make_runtime("r30");
    const std::string rooms[2] = {"r30", "r40"};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(rt->is_position_blocked_in_room({600, 400}, 20, rooms[++i & 1]));
}
BENCHMARK(BM_IsPositionBlockedTwoRooms);

void BM_NavigationGridBuild(benchmark::State& state) {
    auto rt = make_runtime(room_for(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        rt->navigation_grid_cache.clear();
        benchmark::DoNotOptimize(rt->get_navigation_grid(rt->current_room, 12.24));
    }
}
BENCHMARK(BM_NavigationGridBuild)->Arg(30)->Arg(40);

// Across the room on a warm grid: the search runs every time (step cache emptied).
void BM_NavigationWaypointSearch(benchmark::State& state) {
    auto rt = make_runtime(room_for(static_cast<int>(state.range(0))));
    rt->get_navigation_grid(rt->current_room, 12.24);
    for (auto _ : state) {
        rt->navigation_step_cache.clear();
        benchmark::DoNotOptimize(rt->navigation_waypoint({90, 600}, {1180, 180}, 12.24, rt->current_room));
    }
}
BENCHMARK(BM_NavigationWaypointSearch)->Arg(30)->Arg(40);

// The same query answered by the step cache (the straight-line test still runs first).
void BM_NavigationWaypointCached(benchmark::State& state) {
    auto rt = make_runtime(room_for(static_cast<int>(state.range(0))));
    rt->navigation_waypoint({90, 600}, {1180, 180}, 12.24, rt->current_room);
    for (auto _ : state)
        benchmark::DoNotOptimize(rt->navigation_waypoint({90, 600}, {1180, 180}, 12.24, rt->current_room));
}
BENCHMARK(BM_NavigationWaypointCached)->Arg(30)->Arg(40);

// A base deep inside a crowd of mime walls: the rings run out and the grid scan decides.
void BM_FindSafeRoomPosition(benchmark::State& state) {
    auto rt = make_runtime("r40");
    for (int i = 0; i < 24; ++i)
        rt->mime_walls.push_back(
            Dictionary{{"room", "r40"}, {"pos", Vector2(420 + (i % 6) * 22, 250 + (i / 6) * 110)}});
    for (auto _ : state) benchmark::DoNotOptimize(rt->find_safe_room_position("r40", {475, 420}, 20));
}
BENCHMARK(BM_FindSafeRoomPosition);

// One frame of spacing for a crowd: the buckets once, then the force of every enemy.
void BM_EnemySeparation(benchmark::State& state) {
    auto rt = make_runtime("r30");
    plume::RandomNumberGenerator rng;
    rng.set_seed(7);
    for (int64_t i = 0; i < state.range(0); ++i)
        rt->enemies.push_back(Dictionary{{"pos", Vector2(rng.randf_range(300, 700), rng.randf_range(200, 500))},
                                         {"radius", 18.0},
                                         {"hp", 10.0},
                                         {"room", "r30"}});
    for (auto _ : state) {
        const Dictionary buckets = rt->build_enemy_separation_buckets("r30");
        for (int64_t i = 0; i < state.range(0); ++i)
            benchmark::DoNotOptimize(rt->enemy_separation_force(i, rt->enemies[i].dict(), buckets));
    }
}
BENCHMARK(BM_EnemySeparation)->Arg(60)->Arg(220);

}  // namespace

BENCHMARK_MAIN();
