#pragma once
#include "runtime/expedition/runtime_expedition.hpp"

namespace marrowby {

class RuntimeChaos : public RuntimeExpedition {
public:
    // What the chaos buffs and timed chews multiply: recovery, outgoing damage, pickup pull.
    MARROWBY_OP_is_chaos_firearm;
    MARROWBY_OP_chaos_attack_speed_mult;
    MARROWBY_OP_chaos_outgoing_damage_mult;
    MARROWBY_OP_chaos_pickup_radius;

    // The control daze every dazing effect shares: shorter on bosses and rare threats.
    MARROWBY_OP_enemy_control_duration_multiplier;
    MARROWBY_OP_apply_enemy_control_daze;

protected:
    // The timed chew `effect_id` is the one running.
    bool shift_chew_running(const std::string& effect_id) const;
};

}  // namespace marrowby
