// The game view of a crowded room: 200 (or 1,000) enemies of every kind in turn, each made by the
// enemy template with its look, 50 pickups, reports, bullets, golf carts, floaters, the officer under
// a boost with the camera drone, and the night's light pools. (a) submitting one frame to the
// recording canvas: the CPU cost of the drawing code and its number of draw calls; (b) one full
// 1280 x 720 frame on the software canvas, on its own choice of threads, on one and on four. The HUD
// is drawn over the view as in play.
// Drawings of other subsystems not built yet draw nothing.
#include <benchmark/benchmark.h>

#include <iterator>
#include <random>

#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "snap/snapshot.hpp"

namespace {

using namespace plume;

// Every kind the enemy drawing knows, bosses last of their group.
const char* const KINDS[] = {
    "trespasser",
    "shoplifter",
    "zombie",
    "officer_zombie",
    "child_zombie",
    "homeless",
    "gang_red",
    "gang_blue",
    "gang_green",
    "hazmat_zombie",
    "vampire",
    "angry_guest",
    "rat",
    "dog_bulldog",
    "dog_shepherd",
    "dog_hound",
    "zombie_dog_bulldog",
    "zombie_dog_shepherd",
    "zombie_dog_hound",
    "cart",
    "alien",
    "xeno_stalker",
    "ghost",
    "demon",
    "skeleton",
    "animatronic_bear",
    "animatronic_bunny",
    "animatronic_chicken",
    "animatronic_fox",
    "clown",
    "jester",
    "mime",
    "audit_gremlin",
    "rift_leech",
    "supervisor",
    "property_manager_q",
    "qs_assistant",
    "ufo_boss",
    "jolly_roger",
    "audit_gremlin_overseer",
    "rift_leech_prime",
    "board_chair_anomaly",
};
constexpr size_t FIRST_BOSS = 34;

// The stand-ins take their operations' parameters and ignore them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class CrowdRuntime final : public marrowby::snap::SnapshotRuntime {
public:
    MARROWBY_OP_achievement_by_id { return {}; }
    MARROWBY_OP_get_active_melee_indicator_range { return 80.0; }
    MARROWBY_OP_facing_angle_radians { return 0.0; }
    MARROWBY_OP_has_special_equipment { return false; }
    MARROWBY_OP_is_accordium_run { return false; }
    MARROWBY_OP_get_active_service_task { return {}; }
    MARROWBY_OP_expedition_door_block_reason { return {}; }
    MARROWBY_OP_back_rect { return Rect2(46, 42, 145, 52); }
    MARROWBY_OP_park_vehicle_rect { return Rect2(); }
    MARROWBY_OP_draw_accordium_world_extras {}
    MARROWBY_OP_draw_accordium_manager_inspection {}
    MARROWBY_OP_draw_expedition_world {}
    MARROWBY_OP_draw_service_task_markers {}
    MARROWBY_OP_draw_story_objective_marker {}
    MARROWBY_OP_draw_unarmed_room_npcs {}
    MARROWBY_OP_draw_mime_walls {}
    MARROWBY_OP_draw_dynamite_bundle {}
    MARROWBY_OP_draw_dynamite_explosions {}
    MARROWBY_OP_draw_grenade_body {}
    MARROWBY_OP_draw_grenade_explosions {}
    MARROWBY_OP_draw_launcher_rounds {}
    MARROWBY_OP_draw_spell_effects {}
    MARROWBY_OP_mp_draw_remote_players {}
    MARROWBY_OP_draw_content_equipment_fx {}
    MARROWBY_OP_draw_melee_swing_effect {}
    MARROWBY_OP_draw_ufo_abduction_overlay {}
    MARROWBY_OP_draw_network_latency_overlay {}
    MARROWBY_OP_draw_accordium_driving_hud {}
    MARROWBY_OP_draw_accordium_needs_hud {}
    MARROWBY_OP_draw_accordium_manager_dialogue {}
    MARROWBY_OP_draw_service_task_list {}
    MARROWBY_OP_draw_story_objective_panel {}
    MARROWBY_OP_draw_expedition_objective_panel {}
    MARROWBY_OP_draw_parkour_vault_control {}
    MARROWBY_OP_draw_accordium_action {}
    MARROWBY_OP_draw_expedition_action {}
};
#pragma GCC diagnostic pop

struct Scene {
    std::unique_ptr<SoftwareCanvas> boot_canvas = std::make_unique<SoftwareCanvas>();
    marrowby::snap::SnapshotSession session{[] { return std::make_shared<CrowdRuntime>(); }};

    explicit Scene(int enemy_count) {
        // Boot messages and stand-in notices are not part of a frame's cost.
        set_log_sink([](LogStream, std::string_view) {});
        session.boot(*boot_canvas);
        marrowby::snap::SnapshotRuntime& r = session.runtime();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> px(60, 1220), py(120, 660);
        auto record = [&](const char* type) {
            Dictionary d;
            d.set("pos", Vector2(px(rng), py(rng)));
            d.set("type", type);
            d.set("phase", double(px(rng)) * 0.01);
            return d;
        };
        Dictionary fixture;
        std::string error;
        marrowby::snap::apply_fixture(r, "game", fixture, &error);
        r.selected_map = "corvane_plaza";
        r.current_room = "parking_lot";
        r.pinned_hour = 23.0;
        r.enemy_template_plain = true;
        for (int i = 0; i < enemy_count; ++i) {
            const size_t k = size_t(i) % std::size(KINDS);
            Dictionary e = r.enemy_template(KINDS[k]);
            e.set("pos", Vector2(px(rng), py(rng)));
            e.set("boss", k >= FIRST_BOSS);
            e.set("hp", e.get("max_hp", 10.0).as_float(10.0) * 0.6);
            r.enemies.push_back(e);
        }
        r.property_manager_shared_max = 1000.0;
        for (int i = 0; i < 3; ++i)
            r.carts.push_back(Dictionary{{"pos", Vector2(px(rng), py(rng))}, {"vel", Vector2(i - 1, 0) * 200}});
        r.player_pos = Vector2(640, 420);
        r.steroid_timer = 4.0;
        r.camera_level = 1;
        for (int i = 0; i < 50; ++i) r.pickups.push_back(record(i % 2 ? "donut" : "coffee"));
        for (int i = 0; i < 20; ++i) r.reports.push_back(record("report"));
        for (int i = 0; i < 40; ++i) {
            Dictionary b = record("bullet");
            b.set("vel", Vector2(400, 30));
            r.bullets.push_back(b);
        }
        for (int i = 0; i < 30; ++i) {
            Dictionary f = record("floater");
            f.set("text", plume::fmt("+%d", i * 3 + 7));
            f.set("color", Color(0.94, 0.42, 0.47));
            f.set("life", 0.5);
            f.set("max_life", 0.8);
            f.set("center", i >= 26);
            r.RuntimeState::floaters.push_back(f);
        }
        r.flashlight_fx = 0.3;
        r.crate_status_text = "Stay nearby to unlock";
        // Pictures are decoded and texts laid out on first use: not part of a frame's cost.
        session.draw(*boot_canvas);
    }
    ~Scene() { set_log_sink(nullptr); }
};

void BM_GameViewRecording(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    RecordingCanvas canvas;
    for (auto _ : state) scene.session.draw(canvas);
    state.counters["draw_calls"] = double(canvas.calls().size());
}
BENCHMARK(BM_GameViewRecording)->Arg(200)->Arg(1000)->ArgName("enemies")->Unit(benchmark::kMillisecond);

// Threads 0: the canvas's own choice (PLUME_CANVAS_THREADS, else the processor's cores, at most 8).
// The crowd steps between frames, as in play, so each frame draws anew from the first enemy on.
// The CPU column is the game's thread alone (the calling thread's CPU time), the helpers not counted.
void BM_GameViewSoftware(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    SoftwareCanvas canvas;
    if (state.range(1) > 0) canvas.set_threads(int(state.range(1)));
    static const HashedKey kPhase("phase");
    for (auto _ : state) {
        state.PauseTiming();
        for (Variant& e : scene.session.runtime().enemies)
            if (Variant* phase = e.as_dictionary().find(kPhase)) *phase = phase->as_float() + 0.1;
        state.ResumeTiming();
        scene.session.draw(canvas);
        benchmark::DoNotOptimize(canvas.image().data());
    }
    state.counters["threads"] = canvas.threads();
}
BENCHMARK(BM_GameViewSoftware)
    ->ArgsProduct({{200, 1000}, {0, 1, 4}})
    ->ArgNames({"enemies", "threads"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
