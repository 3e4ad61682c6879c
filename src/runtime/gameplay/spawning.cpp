// The spawn timer: batches of threats at the room's edge, on the unsecured or the plain rule.
#include <algorithm>
#include <cmath>

#include "runtime/gameplay/runtime_gameplay.hpp"
#include "game/map_library.hpp"

namespace marrowby {

namespace {

// Whole periods in `seconds`, as a count: a clock that is not a number counts none, and one run to
// infinity stops far beyond any batch.
int64_t whole_periods(double seconds, double period) {
    const double n = seconds / period;
    if (std::isnan(n)) return 0;
    return static_cast<int64_t>(std::clamp(n, -1e15, 1e15));
}

}  // namespace

void RuntimeGameplay::spawn_enemy_of_type(const std::string& kind) {
    plume::Dictionary e = enemy_template(kind);
    e["pos"] = random_edge_position();
    e["room"] = current_room;
    enemies.push_back(e);
    discover_entity(kind);
}

void RuntimeGameplay::update_spawning(double delta) {
    // A paused timer never holds more than 0.2 s, so the next wave's first batch comes at once.
    if (patrol_wave_mode_enabled() && (patrol_wave_phase != "wave" || patrol_wave_kills >= patrol_wave_goal)) {
        spawn_timer = std::min(spawn_timer, 0.2);
        return;
    }
    spawn_timer -= delta;
    if (spawn_timer > 0.0) return;

    const plume::Dictionary diff = get_difficulty_def();
    const double spawn = diff.get("spawn", 1.0).as_float(1.0);

    if (selected_game_mode == "unsecured") {
        // The cap is checked before a batch, so one batch may carry the count past it.
        const int64_t cap = diff.get("unsecured_cap", 84).as_int(84);
        if (static_cast<int64_t>(enemies.size()) >= cap) {
            spawn_timer = 0.2;
            return;
        }
        const double intensity = 1.0 + elapsed / 75.0;
        const int64_t offset = diff.get("unsecured_batch_offset", 0).as_int(0);
        int64_t batch = std::clamp<int64_t>(1 + whole_periods(elapsed, 95.0) + offset, 1, 10);
        if (rng.randf() < std::min(0.88, elapsed / 420.0) * std::max(0.55, spawn)) batch += 1;
        for (int64_t i = 0; i < batch; ++i) spawn_enemy_of_type(random_unsecured_enemy_type());
        const double interval = std::max(0.14, 1.45 / intensity) / std::max(0.55, spawn);
        spawn_timer = interval * rng.randf_range(0.78, 1.14);
        return;
    }

    const double threat = map_lib->get_map(selected_map).get("threat").as_float(2.0);
    const double batch_chance = diff.get("batch_chance", 0.05).as_float(0.05);
    int64_t batch = 1;
    if (elapsed > 70.0 && rng.randf() < 0.15 * spawn) batch += 1;
    if (elapsed > 140.0 && rng.randf() < 0.12 * spawn) batch += 1;
    if (threat >= 4.0 && rng.randf() < 0.12) batch += 1;
    if (rng.randf() < batch_chance) batch += 1;
    for (int64_t i = 0; i < batch; ++i) spawn_enemy();
    double base = std::max(0.38, 1.42 - elapsed / 310.0);
    base /= std::max(0.45, spawn);
    base /= 1.0 + std::max(0.0, threat - 2.0) * 0.045;
    spawn_timer = base * rng.randf_range(0.78, 1.28);
}

}  // namespace marrowby
