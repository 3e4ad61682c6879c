// The chaos buffs and timed chews as multipliers, read by the weapon timers, the outgoing damage
// and the pickup magnet at the moment they need them.
#include "runtime/chaos/runtime_chaos.hpp"

namespace marrowby {

namespace {

// Each multiplier starts at 1.0 and is multiplied by every bonus active at that moment, so bonuses
// compound. Nothing is cached: the timers counted down by the frame update are the only switch,
// and a bonus ends once its timer reaches zero.
constexpr double AMMO_BELT_ATTACK_MULT = 1.18;
constexpr double FLOW_STATE_ATTACK_MULT = 1.22;
constexpr double RAPID_RESPONSE_ATTACK_MULT = 1.35;
constexpr double FLOW_STATE_DAMAGE_MULT = 1.18;
constexpr double POWER_INJECTION_DAMAGE_MULT = 1.45;
constexpr double OVERTIME_RUSH_DAMAGE_MULT = 1.35;
constexpr double PAPERWORK_MAGNET_EXTRA_RADIUS = 260.0;

}  // namespace

// Needs both the matching id and time left, so a chew started with zero seconds never counts as
// running.
bool RuntimeChaos::shift_chew_running(const std::string& effect_id) const {
    return shift_chew_effect == effect_id && shift_chew_timer > 0.0;
}

bool RuntimeChaos::is_chaos_firearm(const std::string& item_id) {
    return item_id == "taser" || item_id == "pistol" || item_id == "shotgun" || item_id == "uzi" ||
           item_id == "rubber_pistol" || item_id == "alien_blaster" || item_id == "rail_gun" ||
           item_id == "grenade_launcher";
}

double RuntimeChaos::chaos_attack_speed_mult(const std::string& item_id) {
    double mult = 1.0;
    // The belt helps firearms only, while the other two bonuses speed up any item. All three
    // together give 1.18 * 1.22 * 1.35, about 1.94.
    if (is_chaos_firearm(item_id) && has_special_equipment("ammo_belt")) mult *= AMMO_BELT_ATTACK_MULT;
    if (flow_state_timer > 0.0) mult *= FLOW_STATE_ATTACK_MULT;
    if (shift_chew_running("rapid_response")) mult *= RAPID_RESPONSE_ATTACK_MULT;
    return mult;
}

double RuntimeChaos::chaos_outgoing_damage_mult() {
    double mult = 1.0;
    if (flow_state_timer > 0.0) mult *= FLOW_STATE_DAMAGE_MULT;
    if (steroid_timer > 0.0) mult *= POWER_INJECTION_DAMAGE_MULT;
    if (shift_chew_running("overtime_rush")) mult *= OVERTIME_RUSH_DAMAGE_MULT;
    return mult;
}

double RuntimeChaos::chaos_pickup_radius() {
    // A flat addition, not a factor, so it does not scale with the base radius.
    return shift_chew_running("paperwork_magnet") ? pickup_radius + PAPERWORK_MAGNET_EXTRA_RADIUS : pickup_radius;
}

}  // namespace marrowby
