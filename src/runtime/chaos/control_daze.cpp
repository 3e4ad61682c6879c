// The control-daze rule: every effect that dazes a threat is shortened on bosses and rare threats
// and never cuts a longer daze short.
#include <algorithm>
#include <cmath>

#include "runtime/chaos/runtime_chaos.hpp"
#include "game/protocol/marrowby_protocol.hpp"

namespace marrowby {

namespace {

constexpr double BOSS_CONTROL_MULT = 0.4;
constexpr double RARE_CONTROL_MULT = 0.65;

}  // namespace

double RuntimeChaos::enemy_control_duration_multiplier(plume::Dictionary enemy) {
    if (enemy.get("boss", false).as_bool()) return BOSS_CONTROL_MULT;
    if (enemy.get("rare", false).as_bool()) return RARE_CONTROL_MULT;
    return 1.0;
}

double RuntimeChaos::apply_enemy_control_daze(int64_t index, double duration) {
    if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return 0.0;
    plume::Variant& slot = enemies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) return 0.0;
    plume::Dictionary enemy = slot.as_dictionary();
    // A non-finite duration dazes nobody rather than forever.
    const double base = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    const double applied = base * enemy_control_duration_multiplier(enemy);
    if (!(applied > 0.0)) return 0.0;
    enemy["dazed"] = std::max(enemy.get("dazed", 0.0).as_float(), applied);
    if (mp_game_active) {
        protocol::EnemyEffect effect;
        effect.uid = enemy.get("uid", -1).as_int(-1);
        effect.dazed = applied;
        effect.lit_close = 0.0;
        mp_send(protocol::GameMessage{effect}.encode());
    }
    return applied;
}

void RuntimeChaos::apply_enemy_daze_from_chaos(int64_t index, double duration) {
    apply_enemy_control_daze(index, duration);
}

}  // namespace marrowby
