// One whole single-player frame with a crowd: the enemy update (separation on), the officer's
// combat objects (hand timers, bullets, blasts) and the game view with its HUD submitted to the
// recording canvas, at 200 enemies with 100 bullets and 1,000 with 500, in an authored room with
// shelves. The officer takes no damage, so every frame is a frame of play.
#include <benchmark/benchmark.h>

#include <memory>

#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/log.hpp"
#include "snap/snapshot.hpp"

namespace {

using namespace plume;

class FrameRuntime final : public marrowby::snap::SnapshotRuntime {
public:
    MARROWBY_OP_hurt_player {
        (void)amount, (void)source, (void)allow_dodge, (void)contributes_to_hit_chain;
        return false;
    }
};

struct Scene {
    std::unique_ptr<SoftwareCanvas> boot_canvas = std::make_unique<SoftwareCanvas>();
    marrowby::snap::SnapshotSession session{[] { return std::make_shared<FrameRuntime>(); }};
    Array enemy_snapshot, bullet_snapshot;
    double t0 = 0.0;

    Scene(int enemy_count, int bullet_count) {
        set_log_sink([](LogStream, std::string_view) {});
        session.boot(*boot_canvas);
        marrowby::snap::SnapshotRuntime& r = session.runtime();
        Dictionary fixture;
        std::string error;
        marrowby::snap::apply_fixture(r, "game", fixture, &error);
        r.rng.set_seed(42);
        r.selected_map = "corvane_plaza";
        r.current_room = "bargain_center";
        r.player_pos = r.find_safe_room_position("bargain_center", Vector2(640, 560), 20.0);
        r.save_data["loadout"] = Dictionary{{"left", "pistol"}, {"right", "uzi"}, {"special", ""}};
        r.hand_timers = Dictionary{{"left", 0.12}, {"right", 0.26}};
        r.railgun_charging = Dictionary{{"left", false}, {"right", false}};
        const char* kinds[] = {"trespasser", "zombie", "shoplifter", "rat", "cart", "skeleton"};
        for (int i = 0; i < enemy_count; ++i) {
            Dictionary e = r.enemy_template(kinds[i % 6]);
            const Vector2 spot(90 + (i * 97) % 1100, 170 + (i * 53) % 460);
            e["pos"] = r.find_safe_room_position("bargain_center", spot, e.get("radius").as_float());
            e["hp"] = 1e12;  // nobody dies: every frame meets the same crowd
            e["max_hp"] = 1e12;
            r.enemies.push_back(e);
        }
        for (int i = 0; i < bullet_count; ++i) {
            const Vector2 dir = Vector2::from_angle(i * 0.37);
            r.bullets.append(Dictionary{{"room", "bargain_center"},
                                        {"pos", r.player_pos + dir * float(30 + (i * 13) % 300)},
                                        {"vel", dir * 720.0f},
                                        {"damage", 12.0},
                                        {"life", 1e9},
                                        {"radius", 5.0},
                                        {"stun", 0.0},
                                        {"knockback", 0.0}});
        }
        for (int i = 0; i < 120; ++i) step();
        enemy_snapshot = r.enemies.duplicate(true);
        bullet_snapshot = r.bullets.duplicate(true);
        t0 = r.t;
        // Pictures are decoded and texts laid out on first use: not part of a frame's cost.
        session.draw(*boot_canvas);
    }
    ~Scene() { set_log_sink(nullptr); }

    void step() {
        marrowby::snap::SnapshotRuntime& r = session.runtime();
        const double dt = 1.0 / 60.0;
        r.t += dt;
        r.update_enemies(dt);
        r.update_weapons(dt);
        r.update_bullets(dt);
        r.update_dynamites(dt);
        r.update_grenades(dt);
        r.update_enemy_projectiles(dt);
    }

    void reset() {
        marrowby::snap::SnapshotRuntime& r = session.runtime();
        r.enemies = enemy_snapshot.duplicate(true);
        r.bullets = bullet_snapshot.duplicate(true);
        r.enemy_projectiles.clear();
        r.RuntimeState::floaters.clear();
        r.t = t0;
    }
};

void BM_CrowdFrame(benchmark::State& state) {
    Scene scene(int(state.range(0)), int(state.range(1)));
    RecordingCanvas canvas;
    int frame = 0;
    for (auto _ : state) {
        // Hits spend bullets and the crowd closes in: the same moment again every 30 frames.
        if (frame++ % 30 == 0) {
            state.PauseTiming();
            scene.reset();
            state.ResumeTiming();
        }
        scene.step();
        scene.session.draw(canvas);
        benchmark::DoNotOptimize(canvas.call_count());
    }
    state.counters["draw_calls"] = double(canvas.calls().size());
}
BENCHMARK(BM_CrowdFrame)
    ->Args({200, 100})
    ->Args({1000, 500})
    ->ArgNames({"enemies", "bullets"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
