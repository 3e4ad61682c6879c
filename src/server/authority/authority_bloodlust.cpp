// Bloodlust, the meter of the "postal" mode: it drains while an officer can act, and an officer who
// lets it run low starts losing health at a steady beat.
#include <algorithm>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

namespace {

constexpr double BLOODLUST_DECAY_PER_SECOND = 2.25;
constexpr double BLOODLUST_DANGER_THRESHOLD = 24.0;
constexpr double BLOODLUST_DAMAGE_INTERVAL = 0.85;
constexpr double BLOODLUST_DAMAGE = 4.0;

}  // namespace

plume::Array AuthorityRuntime::_update_bloodlust(double delta) {
    plume::Array events;
    if (settings_.get_string("game_mode") != "postal") return events;
    for (Player& p : players_) {
        if (!p.can_act()) continue;
        p.bloodlust = std::max(0.0, p.bloodlust - BLOODLUST_DECAY_PER_SECOND * delta);
        p.bloodlust_damage_timer = std::max(0.0, p.bloodlust_damage_timer - delta);
        if (p.bloodlust > BLOODLUST_DANGER_THRESHOLD || p.bloodlust_damage_timer > 0.0) continue;
        // The beat runs on even when contact recovery or a steroid spares this one.
        p.bloodlust_damage_timer = BLOODLUST_DAMAGE_INTERVAL;
        if (p.contact_recovery > 0.0 || p.steroid_seconds > 0.0) continue;
        p.hp = std::max(0.0, p.hp - BLOODLUST_DAMAGE);
        p.contact_recovery = CONTACT_RECOVERY_SECONDS;
        if (p.hp <= 0.0) _eliminate_player(p.account_id, "BLOODLUST STARVATION", events);
        events.push_back(authority_event(
            0, protocol::PlayerDamage{p.id, BLOODLUST_DAMAGE, true, -1, "bloodlust", p.room, double(p.pos.x),
                                      double(p.pos.y), p.hp, p.max_hp, std::string(p.life()), tick_, p.bloodlust}));
    }
    return events;
}

}  // namespace marrowby::authority
