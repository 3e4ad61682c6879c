// One frame of the enemy update with 60, 200 or 1,000 enemies chasing the officer through an
// authored room with shelves (real collision, navigation grid and separation), and the separation
// alone over the crowd of such a frame. The officer's side of the combat layer is faked so that
// only the enemy pass is measured.
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/runtime.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"

namespace {

using plume::Dictionary;
using plume::Vector2;

struct Bench : marrowby::RuntimeChaos {
    MARROWBY_OP_hurt_player {
        (void)amount, (void)source, (void)allow_dodge, (void)contributes_to_hit_chain;
        return false;
    }
    MARROWBY_OP_zombie_day_night_speed_multiplier { return kind == "zombie" ? 0.78 : 1.0; }
    MARROWBY_OP_zombie_day_night_touch_cooldown { return kind == "zombie" ? 0.88 : 0.72; }
    MARROWBY_OP_kill_enemy {
        if (index >= 0 && index < static_cast<int64_t>(enemies.size())) enemies.remove_at(static_cast<size_t>(index));
    }
    bool no_separation = false;
    MARROWBY_OP_enemy_separation_force {
        if (no_separation) return {};
        return RuntimeChaos::enemy_separation_force(self_index, e, buckets);
    }
    MARROWBY_OP_get_difficulty_def { return difficulty_defs[1].as_dictionary(); }
    MARROWBY_OP_generate_npc_appearance { return Dictionary{{"look_of", kind}}; }
    MARROWBY_OP_random_npc_color { return palette.empty() ? plume::Color() : palette[0].as_color(); }
    MARROWBY_OP_apply_backrooms_enemy_corruption { return e; }

    // How many enemies a neighbour pushes.
    int separation_frame() {
        const Dictionary buckets = build_enemy_separation_buckets(current_room);
        begin_separation_pass(buckets);
        int pushed = 0;
        for (size_t i = 0; i < enemies.size(); ++i) {
            const Vector2 f = enemy_separation_force(int64_t(i), enemies[i].as_dictionary(), buckets);
            pushed += f.length() > 0.0f;
        }
        end_separation_pass();
        return pushed;
    }
};

// The crowd two seconds into the chase: paths cached, re-path timers spread out, on its way.
std::shared_ptr<Bench> chasing_crowd(int count) {
    plume::set_log_sink([](plume::LogStream, std::string_view) {});
    plume::set_resources_dir(MARROWBY_SOURCE_DIR);
    auto rt = std::make_shared<Bench>();
    rt->rng.set_seed(42);
    rt->screen = "game";
    rt->selected_map = "corvane_plaza";
    rt->current_room = "bargain_center";
    rt->player_pos = rt->find_safe_room_position("bargain_center", Vector2(640, 560), 20.0);

    const char* kinds[] = {"trespasser", "zombie", "shoplifter", "rat", "cart", "skeleton"};
    for (int i = 0; i < count; ++i) {
        Dictionary e = rt->enemy_template(kinds[i % 6]);
        const Vector2 spot(90 + (i * 97) % 1100, 170 + (i * 53) % 460);
        e["pos"] = rt->find_safe_room_position("bargain_center", spot, e.get("radius").as_float());
        e["hp"] = 1e9;  // nobody dies: every frame steps the same crowd
        rt->enemies.push_back(e);
    }
    for (int i = 0; i < 120; ++i) {
        rt->t += 1.0 / 60.0;
        rt->update_enemies(1.0 / 60.0);
    }
    return rt;
}

void BM_UpdateEnemiesFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto rt = chasing_crowd(count);
    rt->no_separation = state.range(1) != 0;
    const plume::Array snapshot = rt->enemies.duplicate(true);
    const double t0 = rt->t;

    int frame = 0;
    for (auto _ : state) {
        // A fresh copy of the same moment every 60 frames, so the crowd never piles up for good.
        if (frame++ % 60 == 0) {
            state.PauseTiming();
            rt->enemies = snapshot.duplicate(true);
            rt->enemy_projectiles.clear();
            rt->t = t0;
            state.ResumeTiming();
        }
        rt->t += 1.0 / 60.0;
        rt->update_enemies(1.0 / 60.0);
        benchmark::DoNotOptimize(rt->enemies.size());
    }
    state.counters["enemies"] = static_cast<double>(count);
    plume::set_resources_dir("");
}
BENCHMARK(BM_UpdateEnemiesFrame)
    ->Args({60, 0})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

// The separation of one frame alone: the buckets, then every enemy's force, nobody moving.
void BM_SeparationFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto rt = chasing_crowd(count);
    for (auto _ : state) rt->separation_frame();
    state.counters["enemies"] = static_cast<double>(count);
    state.counters["pushed"] = static_cast<double>(rt->separation_frame());
    plume::set_resources_dir("");
}
BENCHMARK(BM_SeparationFrame)->Arg(60)->Arg(220)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
