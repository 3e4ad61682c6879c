// The game view of a crowded room: 200 (or 1,000) enemies, 50 pickups, reports, bullets, floaters
// and the night's light pools. (a) submitting one frame to the recording canvas: the CPU cost of the
// drawing code and its number of draw calls; (b) one full 1280 x 720 frame on the software canvas.
// Drawings of other subsystems not built yet are stand-ins: an enemy or a sprite is one textured
// quad, the rest draws nothing.
#include <benchmark/benchmark.h>

#include <random>

#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/log.hpp"
#include "snap/snapshot.hpp"

namespace {

using namespace plume;

TextureRef round_sprite(int size, Color color) {
    Image img = Image::create(size, size);
    const float r = size * 0.45f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - size / 2.0f, dy = y + 0.5f - size / 2.0f;
            img.set_pixel(x, y, dx * dx + dy * dy < r * r ? color : Color::transparent());
        }
    return Texture::create(std::move(img));
}

class CrowdRuntime final : public marrowby::snap::SnapshotRuntime {
public:
    TextureRef body = round_sprite(48, Color(0.55, 0.7, 0.5, 1));
    TextureRef sprite = round_sprite(32, Color(0.9, 0.75, 0.4, 1));

    MARROWBY_OP_draw_enemy {
        if (draw_canvas)
            draw_canvas->draw_texture_rect(body, Rect2(e.get("pos", Vector2()).as_vector2() - Vector2(24, 24), {48, 48}));
    }
    MARROWBY_OP_draw_special_sprite {
        if (draw_canvas)
            draw_canvas->draw_texture_rect(sprite, Rect2(center - Vector2(16, 16) * float(scale), Vector2(32, 32) * float(scale)), tint);
    }
    MARROWBY_OP_draw_donut_variant { draw_special_sprite("donut", center, scale, tint); }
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
    MARROWBY_OP_draw_golf_cart {}
    MARROWBY_OP_draw_unarmed_room_npcs {}
    MARROWBY_OP_draw_mime_walls {}
    MARROWBY_OP_draw_property_manager_boss_hud {}
    MARROWBY_OP_draw_dynamite_bundle {}
    MARROWBY_OP_draw_dynamite_explosions {}
    MARROWBY_OP_draw_grenade_body {}
    MARROWBY_OP_draw_grenade_explosions {}
    MARROWBY_OP_draw_launcher_rounds {}
    MARROWBY_OP_draw_spell_effects {}
    MARROWBY_OP_mp_draw_remote_players {}
    MARROWBY_OP_draw_player {}
    MARROWBY_OP_draw_content_equipment_fx {}
    MARROWBY_OP_draw_railgun_charge_effect {}
    MARROWBY_OP_draw_melee_swing_effect {}
    MARROWBY_OP_draw_ufo_abduction_overlay {}
    MARROWBY_OP_draw_camera_drone {}
    MARROWBY_OP_draw_hud {}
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
        for (int i = 0; i < enemy_count; ++i) r.enemies.push_back(record("shoplifter"));
        for (int i = 0; i < 50; ++i) r.pickups.push_back(record(i % 2 ? "donut" : "coffee"));
        for (int i = 0; i < 20; ++i) r.reports.push_back(record("report"));
        for (int i = 0; i < 40; ++i) {
            Dictionary b = record("bullet");
            b.set("vel", Vector2(400, 30));
            r.bullets.push_back(b);
        }
        for (int i = 0; i < 30; ++i) {
            Dictionary f = record("floater");
            f.set("text", "+" + std::to_string(i * 3 + 7));
            f.set("color", Color(0.94, 0.42, 0.47));
            f.set("life", 0.5);
            f.set("max_life", 0.8);
            f.set("center", i >= 26);
            r.RuntimeState::floaters.push_back(f);
        }
        r.flashlight_fx = 0.3;
        r.crate_status_text = "Stay nearby to unlock";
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

void BM_GameViewSoftware(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    SoftwareCanvas canvas;
    for (auto _ : state) {
        scene.session.draw(canvas);
        benchmark::DoNotOptimize(canvas.image().data());
    }
}
BENCHMARK(BM_GameViewSoftware)->Arg(200)->Arg(1000)->ArgName("enemies")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
