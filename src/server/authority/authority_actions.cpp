// Actions of the authority world: hit resolution, enemy effects, the expedition echoes and the
// interactions; every other kind is ignored.
#include <algorithm>
#include <cmath>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
using plume::Vector2;

namespace {

// A finite number under key, else `fallback` (missing, unreadable or not finite all count as 0 or
// whatever the caller says: an outside number never reaches a position or a health value unless
// it is finite).
double finite_or(const Dictionary& record, const char* key, double fallback) {
    const double v = record.get_float(key, NAN);
    return std::isfinite(v) ? v : fallback;
}

// The enemy table's key for an action's "uid": a whole number written in decimal.
std::optional<std::string> enemy_key(const plume::Variant* uid) {
    if (uid == nullptr) return std::nullopt;
    if (uid->is_int()) return std::to_string(uid->as_int());
    if (uid->is_float()) {
        const double v = uid->as_float();
        if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > 9007199254740992.0) return std::nullopt;
        return std::to_string(static_cast<int64_t>(v));
    }
    if (uid->is_string()) return uid->str();
    return std::nullopt;
}

Dictionary world_event(int64_t target, Dictionary payload) {
    return Dictionary{{"target", target}, {"payload", std::move(payload)}};
}

}  // namespace

const WeaponRule* AuthorityRuntime::_best_weapon_rule(const Player& player, double distance) const {
    const WeaponRule* best = nullptr;
    for (const std::string& item : player.weapon_slots) {
        const WeaponRule* rule = find_weapon_rule(item);
        if (rule == nullptr || rule->range < distance) continue;
        if (best == nullptr || rule->damage > best->damage) best = rule;
    }
    if (best == nullptr && distance <= unarmed_rule().range) best = &unarmed_rule();
    return best;
}

double AuthorityRuntime::_profile_damage_multiplier(const Player& player, const WeaponRule& rule) const {
    if (is_melee_weapon(rule.id)) return player.heavy_lifting ? 1.05 : 1.0;
    return player.trigger_discipline ? 1.03 : 1.0;
}

bool AuthorityRuntime::_validate_action_position(int64_t account_id, const Dictionary& action, double max_distance) {
    const Player* p = player(account_id);
    if (p == nullptr || !p->can_act()) return false;
    if (safe_room(action.get_string("room", p->room)) != p->room) return false;
    const double x = action.get_float("x", p->pos.x), y = action.get_float("y", p->pos.y);
    const double dx = x - p->pos.x, dy = y - p->pos.y;
    // A number that is not finite fails the comparison.
    return std::sqrt(dx * dx + dy * dy) <= max_distance;
}

plume::Array AuthorityRuntime::handle_action(int64_t account_id, const Dictionary& action) {
    const Player* p = player(account_id);
    if (p == nullptr || !p->can_act()) return {};
    const std::string kind = action.get_string("kind");
    if (kind == "enemy_damage") return _handle_enemy_damage(account_id, action);
    if (kind == "enemy_effect") {
        _handle_enemy_effect(account_id, action);
        return {};
    }
    if (kind == "expedition_action") {
        if (!_validate_action_position(account_id, action, 120.0)) return {};
        _increment_contribution(account_id, "objectives", 1);
        _increment_contribution(account_id, "reward_points", 4);
        return plume::Array{world_event(0, Dictionary{{"kind", "authoritative_expedition_action"},
                                                      {"actor_id", p->id},
                                                      {"room", action.get_string("room", "")},
                                                      {"x", finite_or(action, "x", 0.0)},
                                                      {"y", finite_or(action, "y", 0.0)},
                                                      {"reward_points", int64_t(4)}})};
    }
    if (kind == "expedition_room_enter") {
        const plume::Variant* room = action.find("room");
        if (room == nullptr || !room->is_string() || room->str() != p->room) return {};
        return plume::Array{world_event(
            0, Dictionary{{"kind", "authoritative_expedition_room_enter"}, {"actor_id", p->id}, {"room", p->room}})};
    }
    if (kind.rfind("interact", 0) == 0) {
        if (!_validate_action_position(account_id, action, 100.0)) return {};
        _increment_contribution(account_id, "objectives", 1);
        return plume::Array{
            world_event(account_id, Dictionary{{"kind", "authoritative_interaction"}, {"accepted", true}})};
    }
    // Pickups, reports and crates are taken by proximity in the step; the kinds the node refuses
    // never count here either.
    return {};
}

plume::Array AuthorityRuntime::_handle_enemy_damage(int64_t account_id, const Dictionary& action) {
    Player* p = player(account_id);
    const std::optional<std::string> key = enemy_key(action.find("uid"));
    if (p == nullptr || !p->can_act() || !key) return {};
    plume::Variant* enemy_value = enemies_.find(*key);
    if (enemy_value == nullptr || !enemy_value->is_dictionary()) return {};
    Dictionary enemy = enemy_value->dict();
    const std::string room = enemy.get_string("room");
    if (room != p->room) return {};
    const Vector2 enemy_pos = enemy.get_point("pos");
    if (!_segment_clear(room, p->pos, enemy_pos, 2.0)) return {};

    const WeaponRule* rule = _best_weapon_rule(*p, double(p->pos.distance_to(enemy_pos)));
    if (rule == nullptr) return {};
    double* cooling = p->cooldown(rule->id);
    if (cooling != nullptr && *cooling > 0.0) return {};
    if (cooling != nullptr) *cooling = rule->cooldown;
    else p->cooldowns.emplace_back(std::string(rule->id), rule->cooldown);

    const double server_damage = rule->damage * _profile_damage_multiplier(*p, *rule);
    // A claim that is no finite number counts as no claim.
    const double claim = std::clamp(finite_or(action, "amount", server_damage), 0.0, 1.35 * server_damage);
    double damage = claim > 0.0 ? std::clamp(claim, 0.55 * server_damage, 1.35 * server_damage) : server_damage;
    const double chance = std::clamp(0.05 + 0.02 * (p->critical_incident ? 1.0 : 0.0), 0.0, 0.3);
    const bool critical = rng_.randf() < chance;
    if (critical) damage *= 1.65;

    double hp = enemy.get_float("hp", 0.0);
    hp = std::isfinite(hp) ? std::max(0.0, hp - damage) : 0.0;
    enemy["hp"] = hp;
    enemy["flash"] = critical ? 0.14 : 0.1;
    plume::Variant& contributions = enemy["contributions"];
    if (!contributions.is_dictionary()) contributions = Dictionary();
    Dictionary table = contributions.dict();
    table[account_id] = table.get_float(account_id, 0.0) + damage;
    _increment_contribution(account_id, "damage", damage);

    plume::Array events{world_event(0, Dictionary{{"kind", "authoritative_damage"},
                                                  {"uid", enemy.get("uid", plume::Variant(*key))},
                                                  {"amount", damage},
                                                  {"critical", critical},
                                                  {"hp", hp},
                                                  {"max_hp", enemy.get_float("max_hp", 0.0)},
                                                  {"room", room},
                                                  {"server_tick", tick_}})};
    if (hp <= 0.0)
        for (const plume::Variant& e : _kill_enemy(*key, account_id)) events.push_back(e);
    return events;
}

void AuthorityRuntime::_handle_enemy_effect(int64_t account_id, const Dictionary& action) {
    Player* p = player(account_id);
    const std::optional<std::string> key = enemy_key(action.find("uid"));
    if (p == nullptr || !p->can_act() || !key) return;
    plume::Variant* enemy_value = enemies_.find(*key);
    if (enemy_value == nullptr || !enemy_value->is_dictionary()) return;
    Dictionary enemy = enemy_value->dict();
    const std::string room = enemy.get_string("room");
    if (room != p->room) return;
    const Vector2 enemy_pos = enemy.get_point("pos");
    if (!_segment_clear(room, p->pos, enemy_pos, 2.0)) return;
    const double distance = p->pos.distance_to(enemy_pos);
    if (!(distance <= 280.0)) return;

    enemy["dazed"] = std::max(enemy.get_float("dazed", 0.0), std::clamp(finite_or(action, "dazed", 0.0), 0.0, 2.2));
    enemy["lit_close"] =
        std::max(enemy.get_float("lit_close", 0.0), std::clamp(finite_or(action, "lit_close", 0.0), 0.0, 1.1));
    const Vector2 knockback(static_cast<float>(std::clamp(finite_or(action, "knockback_x", 0.0), -80.0, 80.0)),
                            static_cast<float>(std::clamp(finite_or(action, "knockback_y", 0.0), -80.0, 80.0)));
    if (knockback.length() > 0.01f && distance <= 160.0)
        enemy["pos"] = _move_in_room(room, enemy_pos, knockback, _enemy_navigation_radius(enemy));
}

plume::Array AuthorityRuntime::_kill_enemy(const std::string& enemy_key, int64_t final_account_id) {
    const plume::Variant* enemy = enemies_.find(enemy_key);
    if (enemy == nullptr || !enemy->is_dictionary()) return {};
    const Player* killer = player(final_account_id);
    Dictionary payload{{"kind", "authoritative_kill"},
                       {"uid", enemy->dict().get("uid", plume::Variant(enemy_key))},
                       {"killer_id", killer ? killer->id : "acct:" + std::to_string(final_account_id)},
                       {"room", enemy->dict().get_string("room")},
                       {"server_tick", tick_}};
    enemies_.erase(enemy_key);
    return plume::Array{world_event(0, std::move(payload))};
}

}  // namespace marrowby::authority
