// Actions of the authority world: hit resolution, enemy effects, the expedition echoes and the
// interactions; every other kind is ignored.
#include <algorithm>
#include <cmath>
#include <variant>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
using plume::Vector2;

namespace {

// A finite number, else `fallback`: a number that is not finite never reaches a position or a
// health value.
double finite_or(std::optional<double> value, double fallback) {
    return value && std::isfinite(*value) ? *value : fallback;
}

}  // namespace

// Picks the hardest-hitting carried weapon that reaches `distance`; on equal damage the earlier
// slot wins. Gives null when neither a weapon nor bare hands reach, which _handle_enemy_damage
// treats as no hit.
const WeaponRule* AuthorityRuntime::_best_weapon_rule(const Player& player, double distance) const {
    const WeaponRule* best = nullptr;
    for (const std::string& item : player.weapon_slots) {
        const WeaponRule* rule = find_weapon_rule(item);
        if (rule == nullptr || rule->range < distance) continue;
        if (best == nullptr || rule->damage > best->damage) best = rule;
    }
    // Bare hands never compete on damage: they count only when no slot reaches, so even a weaker
    // weapon in range is preferred.
    if (best == nullptr && distance <= unarmed_rule().range) best = &unarmed_rule();
    return best;
}

// The two bonuses never stack: each one applies to its own kind of weapon, and the rule's id
// decides the kind.
double AuthorityRuntime::_profile_damage_multiplier(const Player& player, const WeaponRule& rule) const {
    if (is_melee_weapon(rule.id)) return player.heavy_lifting ? 1.05 : 1.0;
    return player.trigger_discipline ? 1.03 : 1.0;
}

// A missing room or coordinate falls back to the player's own, so only the parts that were sent
// are tested. The limit is inclusive and measured in a straight line: an offset of 60 by 80 is
// exactly 100 and passes a limit of 100, while 90 by 80 is about 120.4 and fails a limit of 120.
bool AuthorityRuntime::_validate_action_position(int64_t account_id, const std::optional<std::string>& room,
                                                 std::optional<double> x, std::optional<double> y,
                                                 double max_distance) {
    const Player* p = player(account_id);
    if (p == nullptr || !p->can_act()) return false;
    if (safe_room(room.value_or(p->room)) != p->room) return false;
    const double dx = x.value_or(p->pos.x) - p->pos.x, dy = y.value_or(p->pos.y) - p->pos.y;
    // A number that is not finite fails the comparison.
    return std::sqrt(dx * dx + dy * dy) <= max_distance;
}

plume::Array AuthorityRuntime::handle_action(int64_t account_id, const protocol::Action::Message& action) {
    const Player* p = player(account_id);
    if (p == nullptr || !p->can_act()) return {};
    if (const auto* hit = std::get_if<protocol::EnemyDamage>(&action)) return _handle_enemy_damage(account_id, *hit);
    if (const auto* effect = std::get_if<protocol::EnemyEffect>(&action)) {
        _handle_enemy_effect(account_id, *effect);
        return {};
    }
    if (const auto* expedition = std::get_if<protocol::ExpeditionAction>(&action)) {
        if (!_validate_action_position(account_id, expedition->room, expedition->x, expedition->y, 120.0)) return {};
        // Credit is given only after the position check. The reward of 4 is written again in the
        // event below, so the two must change together.
        _increment_contribution(account_id, "objectives", 1);
        _increment_contribution(account_id, "reward_points", 4);
        return plume::Array{authority_event(0, protocol::AuthoritativeExpeditionAction{
                                                   p->id, expedition->room.value_or(""), finite_or(expedition->x, 0.0),
                                                   finite_or(expedition->y, 0.0), 4})};
    }
    if (const auto* enter = std::get_if<protocol::ExpeditionRoomEnter>(&action)) {
        // This message does not move the player. It is answered only when the room it names is the
        // one already held for the player here.
        if (!enter->room || *enter->room != p->room) return {};
        return plume::Array{authority_event(0, protocol::AuthoritativeExpeditionRoomEnter{p->id, p->room})};
    }
    // Pickups, reports and crates are taken by proximity in the step; the kinds the node refuses
    // (artifact damage, completion, failure, snapshots, player damage) never count here either.
    return {};
}

// Reach is 100 here against 120 for expedition actions, and the credit is one objective with no
// reward points.
plume::Array AuthorityRuntime::_handle_interaction(int64_t account_id, const std::optional<std::string>& room,
                                                   std::optional<double> x, std::optional<double> y) {
    if (!_validate_action_position(account_id, room, x, y, 100.0)) return {};
    _increment_contribution(account_id, "objectives", 1);
    return plume::Array{authority_event(account_id, protocol::AuthoritativeInteraction{true})};
}

// The player's own weapons decide the damage; the amount in the action is only a claim that can
// shift it within limits. Each refusal comes before the cooldown is set, so a refused hit changes
// nothing and costs the player nothing.
plume::Array AuthorityRuntime::_handle_enemy_damage(int64_t account_id, const protocol::EnemyDamage& action) {
    Player* p = player(account_id);
    if (p == nullptr || !p->can_act()) return {};
    Enemy* found = enemy(action.uid);
    if (found == nullptr) return {};
    Enemy& target = *found;
    const std::string room = target.room;
    if (room != p->room) return {};
    const Vector2 enemy_pos = target.pos;
    if (!_segment_clear(room, p->pos, enemy_pos, 2.0)) return {};

    const WeaponRule* rule = _best_weapon_rule(*p, double(p->pos.distance_to(enemy_pos)));
    if (rule == nullptr) return {};
    // Cooldowns are kept per rule id, and a weapon's first use has no entry yet, so one is added.
    // While the best weapon in reach is cooling the hit is refused; it does not fall back to the
    // next best.
    double* cooling = p->cooldown(rule->id);
    if (cooling != nullptr && *cooling > 0.0) return {};
    if (cooling != nullptr) *cooling = rule->cooldown;
    else p->cooldowns.emplace_back(std::string(rule->id), rule->cooldown);

    const double server_damage = rule->damage * _profile_damage_multiplier(*p, *rule);
    // A claim that is no finite number counts as no claim.
    const double claim = std::clamp(finite_or(action.amount, server_damage), 0.0, 1.35 * server_damage);
    // With a server damage of 20, a claim of 100 is cut to 27, a claim of 5 is raised to 11, and a
    // zero, negative or missing claim gives 20.
    double damage = claim > 0.0 ? std::clamp(claim, 0.55 * server_damage, 1.35 * server_damage) : server_damage;
    const double chance = std::clamp(0.05 + 0.02 * (p->critical_incident ? 1.0 : 0.0), 0.0, 0.3);
    const bool critical = rng_.randf() < chance;
    // Applied after the clamp, so a critical hit may pass the 1.35 limit: 27 becomes 44.55.
    if (critical) damage *= 1.65;

    // Health that is not finite counts as 0, so such an enemy dies on this hit instead of carrying
    // the bad value on.
    const double hp = std::isfinite(target.hp) ? std::max(0.0, target.hp - damage) : 0.0;
    target.hp = hp;
    target.flash = critical ? 0.14 : 0.1;
    auto dealt = std::find_if(target.contributions.begin(), target.contributions.end(),
                              [&](const auto& entry) { return entry.first == account_id; });
    // The full damage is credited, even beyond the health that was left: 27 dealt to an enemy with
    // 10 counts as 27.
    if (dealt != target.contributions.end()) dealt->second += damage;
    else target.contributions.emplace_back(account_id, damage);
    _increment_contribution(account_id, "damage", damage);

    plume::Array events{authority_event(
        0, protocol::AuthoritativeDamage{target.uid, damage, critical, hp, target.max_hp, room, tick_})};
    // Kill events are appended after the damage event, so a reader of the array meets the final
    // hit before its results.
    if (hp <= 0.0)
        for (const plume::Variant& e : _kill_enemy(action.uid, account_id)) events.push_back(e);
    return events;
}

// Uses the same room and line-of-sight gates as _handle_enemy_damage, but no weapon or cooldown,
// and it returns no events.
void AuthorityRuntime::_handle_enemy_effect(int64_t account_id, const protocol::EnemyEffect& action) {
    Player* p = player(account_id);
    if (p == nullptr || !p->can_act()) return;
    Enemy* found = enemy(action.uid);
    if (found == nullptr) return;
    Enemy& target = *found;
    const std::string room = target.room;
    if (room != p->room) return;
    const Vector2 enemy_pos = target.pos;
    if (!_segment_clear(room, p->pos, enemy_pos, 2.0)) return;
    const double distance = p->pos.distance_to(enemy_pos);
    // Written as a negated comparison so that a distance that is NaN is refused as well.
    if (!(distance <= 280.0)) return;

    // Effects do not add up; the longer one stays. With 1.5 left, a request for 0.5 keeps 1.5 and
    // a request for 9 gives 2.2. A missing value becomes 0 and so changes nothing.
    target.dazed = std::max(target.dazed, std::clamp(finite_or(action.dazed, 0.0), 0.0, 2.2));
    target.lit_close = std::max(target.lit_close, std::clamp(finite_or(action.lit_close, 0.0), 0.0, 1.1));
    // Each axis is limited on its own, so a diagonal push can be about 113 long.
    const Vector2 knockback(static_cast<float>(std::clamp(finite_or(action.knockback_x, 0.0), -80.0, 80.0)),
                            static_cast<float>(std::clamp(finite_or(action.knockback_y, 0.0), -80.0, 80.0)));
    // Knockback needs a closer player than the other effects, 160 against 280. It goes through
    // _move_in_room so that walls still hold the enemy.
    if (knockback.length() > 0.01f && distance <= 160.0)
        target.pos = _move_in_room(room, enemy_pos, knockback, _enemy_navigation_radius(target));
}

}  // namespace marrowby::authority
