// Outgoing damage: every hit the officer's equipment lands on a threat goes through here. Solo,
// the hit lands on the local record; in a shared run it is shown and claimed from the server.
// Nothing here removes a threat: the enemy step finds the dead.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/log.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

constexpr double LIT_CLOSE_DAMAGE_MULT = 1.35;
constexpr double HIT_FLASH = 0.1;
constexpr double CRITICAL_HIT_FLASH = 0.14;

// A raw or resolved amount that is no usable number deals nothing: it must never heal a threat
// or turn its health into NaN.
double usable_amount(double amount) { return std::isfinite(amount) ? std::max(0.0, amount) : 0.0; }

}  // namespace

plume::Dictionary RuntimeCombat::resolve_local_outgoing_damage(double amount, plume::Dictionary enemy) {
    if (!std::isfinite(amount)) plume::print_error("Marrowby outgoing damage: a non-finite amount deals nothing.");
    double resolved = usable_amount(amount);
    resolved *= chaos_outgoing_damage_mult();
    resolved *= low_health_training_damage_multiplier();
    resolved *= content_officer_damage_multiplier(enemy);
    if (enemy.get("lit_close", 0.0).as_float() > 0.0) resolved *= LIT_CLOSE_DAMAGE_MULT;
    resolved = usable_amount(resolved);

    bool critical = false;
    // No draw for a hit that deals nothing, so it leaves the random stream untouched.
    if (resolved > 0.0) {
        critical = rng.randf() < training_critical_chance();
        if (critical) resolved *= CRITICAL_DAMAGE_MULTIPLIER;
    }
    return plume::Dictionary{{"amount", resolved}, {"critical", critical}};
}

void RuntimeCombat::deal_enemy_damage(int64_t index, double amount) {
    // A downed officer in a shared run lands nothing.
    if (mp_game_active && !mp_local_player_can_act()) return;
    if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
    plume::Variant& slot = enemies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) return;
    plume::Dictionary enemy = slot.as_dictionary();

    const plume::Dictionary hit = resolve_local_outgoing_damage(amount, enemy);
    const double resolved = hit.get("amount", 0.0).as_float();
    const bool critical = hit.get("critical", false).as_bool();

    if (mp_game_active) {
        // The server alone decides the threat's health; the claim goes whatever the room.
        enemy["flash"] = HIT_FLASH;
        show_damage_number(enemy, resolved, critical);
        mp_send(
            protocol::GameMessage{protocol::EnemyDamage{enemy.get("uid", -1).as_int(-1), resolved, critical}}.encode());
        return;
    }
    apply_enemy_damage_resolved(index, resolved, critical);
}

void RuntimeCombat::apply_enemy_damage_resolved(int64_t index, double final_damage, bool critical) {
    if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
    plume::Variant& slot = enemies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) return;
    plume::Dictionary enemy = slot.as_dictionary();

    const double amount = usable_amount(final_damage);
    // Health may fall below 0: the enemy step removes the threat later.
    enemy["hp"] = enemy.get("hp", 0.0).as_float() - amount;
    enemy["flash"] = critical ? CRITICAL_HIT_FLASH : HIT_FLASH;
    interrupt_property_manager_call(enemy);
    slot = enemy;
    show_damage_number(enemy, amount, critical);
}

void RuntimeCombat::interrupt_property_manager_call(plume::Dictionary enemy) {
    if (enemy.get("type", "").as_string() != "property_manager_q") return;
    if (enemy.get("ability_state", "normal").as_string() != "calling") return;
    enemy["ability_state"] = "normal";
    enemy["state_timer"] = 0.0;
    enemy["call_cd"] = rng.randf_range(11.0, 14.0);
    enemy["dazed"] = std::max(enemy.get("dazed", 0.0).as_float(), 0.35);
    add_floater("CALL INTERRUPTED", enemy.get("pos", plume::Vector2()).as_vector2() - plume::Vector2(0, 64),
                plume::Color::from_hex("#8ee0e7"), 0.8);
}

void RuntimeCombat::show_damage_number(const plume::Dictionary& enemy, double amount, bool critical) {
    const plume::Dictionary settings = save_data.get("settings", plume::Dictionary()).as_dictionary();
    if (!settings.get("damage_numbers", true).booleanize()) return;
    const double radius = enemy.get("radius", 18.0).as_float(18.0);
    const plume::Vector2 pos =
        enemy.get("pos", plume::Vector2()).as_vector2() +
        plume::Vector2(static_cast<float>(rng.randf_range(-5.0, 5.0)), static_cast<float>(-(radius + 8.0)));
    // The shown number is the amount cut toward zero, kept within what an integer holds.
    const int64_t shown = static_cast<int64_t>(std::trunc(std::min(amount, 1e15)));
    if (critical) add_floater(plume::fmt("CRIT %d", shown), pos, plume::Color::from_hex("#ffcf65"), 0.58);
    else add_floater(plume::fmt("%d", shown), pos, plume::Color::from_hex("#f6ec7f"), 0.45);
}

}  // namespace marrowby
