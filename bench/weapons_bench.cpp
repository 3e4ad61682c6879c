// One frame of the officer's combat objects (hand timers, bullets, explosives, launcher rounds,
// spell effects and carts) with a crowd in an authored room: 200 enemies, 100 live bullets and two
// blasts, and ten times as much as the 1,000 / 500 case. Update only; nothing is drawn.
#include <benchmark/benchmark.h>

#include <memory>

#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "runtime/runtime.hpp"

namespace {

using plume::Dictionary;
using plume::Vector2;

// The neighbours of layers not in the build yet stand in as their neutral answers, quietly.
struct Bench : marrowby::RuntimeChaos {
    // The parameter v is named by the macro. Only the sign of x counts, and zero goes right: (0,
    // 5) gives "right".
    MARROWBY_OP_direction_from_vector { return v.x >= 0 ? "right" : "left"; }
    MARROWBY_OP_discover_entity { (void)entity_id; }
    MARROWBY_OP_has_special_equipment {
        (void)item_id;
        return false;
    }
    MARROWBY_OP_get_active_skill_rank {
        (void)skill_id;
        return 0;
    }
    // Not a neutral answer like the others: the daze is passed on to the runtime, so its cost is
    // part of the frame.
    MARROWBY_OP_apply_enemy_daze_from_chaos { apply_enemy_control_daze(index, duration); }
};

void BM_CombatObjectsFrame(benchmark::State& state) {
    // An empty sink drops log lines, which keeps output out of the timings.
    plume::set_log_sink([](plume::LogStream, std::string_view) {});
    plume::set_resources_dir(MARROWBY_SOURCE_DIR);
    auto rt = std::make_shared<Bench>();
    rt->rng.set_seed(42);
    rt->screen = "game";
    rt->selected_map = "corvane_plaza";
    rt->current_room = "bargain_center";
    rt->player_pos = rt->find_safe_room_position("bargain_center", Vector2(640, 560), 20.0);
    rt->save_data["loadout"] = Dictionary{{"left", "pistol"}, {"right", "uzi"}, {"special", ""}};
    rt->hand_timers = Dictionary{{"left", 0.12}, {"right", 0.26}};
    rt->railgun_charging = Dictionary{{"left", false}, {"right", false}};

    const int enemies = static_cast<int>(state.range(0));
    const int bullets = static_cast<int>(state.range(1));
    for (int i = 0; i < enemies; ++i) {
        // The strides spread enemies over x 90 to 1189 and y 170 to 629. Enemy 12 gets 1164 % 1100
        // = 64 and 636 % 460 = 176, so (154, 346). The pair repeats only after 25,300 steps, so
        // even 1,000 enemies start from distinct spots.
        const Vector2 spot(90 + (i * 97) % 1100, 170 + (i * 53) % 460);
        rt->enemies.append(Dictionary{{"uid", int64_t(i + 1)},
                                      {"type", "trespasser"},
                                      {"room", "bargain_center"},
                                      {"pos", rt->find_safe_room_position("bargain_center", spot, 16.0)},
                                      {"hp", 1e12},  // nobody dies: every frame meets the same crowd
                                      {"max_hp", 1e12},
                                      {"radius", 16.0}});
    }
    for (int i = 0; i < bullets; ++i) {
        const Vector2 dir = Vector2::from_angle(i * 0.37);
        // Position and velocity share one direction, so each bullet starts 30 to 329 units from
        // the player and heads outward.
        rt->bullets.append(Dictionary{{"room", "bargain_center"},
                                      {"pos", rt->player_pos + dir * float(30 + (i * 13) % 300)},
                                      {"vel", dir * 720.0f},
                                      {"damage", 12.0},
                                      {"life", 1e9},
                                      {"radius", 5.0},
                                      {"stun", 0.0},
                                      {"knockback", 0.0}});
    }
    for (const char* list : {"dynamite", "grenade"}) {
        // Blasts are not restored with the bullets and enemies below, so their life must outlast
        // the whole run. At 1/60 a frame, 1e9 does.
        Dictionary blast{
            {"room", "bargain_center"}, {"pos", rt->player_pos}, {"life", 1e9}, {"max_life", 1e9}, {"radius", 150.0}};
        (std::string(list) == "dynamite" ? rt->dynamite_explosions : rt->grenade_explosions).append(blast);
    }
    // Deep copies, taken once the crowd is complete, because the records are Dictionaries that the
    // updates may change in place.
    const plume::Array bullet_snapshot = rt->bullets.duplicate(true);
    const plume::Array enemy_snapshot = rt->enemies.duplicate(true);

    int frame = 0;
    const double dt = 1.0 / 60.0;
    for (auto _ : state) {
        // Hits spend bullets: the same moment again every 30 frames.
        if (frame++ % 30 == 0) {
            state.PauseTiming();
            // Copied again rather than handed over, so the snapshot stays unchanged for the next
            // restore. Frame 0 passes through here too. Pausing the timer keeps the copying out of
            // the result.
            rt->bullets = bullet_snapshot.duplicate(true);
            rt->enemies = enemy_snapshot.duplicate(true);
            rt->floaters.clear();
            state.ResumeTiming();
        }
        // The clock moves first, so all the updates of a frame see the same time.
        rt->t += dt;
        rt->update_weapons(dt);
        rt->update_bullets(dt);
        rt->update_dynamites(dt);
        rt->update_grenades(dt);
        rt->update_launcher_rounds(dt);
        rt->update_spell_effects(dt);
        rt->update_carts(dt);
        benchmark::DoNotOptimize(rt->bullets.size());
    }
    state.counters["enemies"] = enemies;
    state.counters["bullets"] = bullets;
}

// The first argument is the enemy count, read as range(0), and the second the bullet count, read
// as range(1).
BENCHMARK(BM_CombatObjectsFrame)->Args({200, 100})->Args({1000, 500})->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
