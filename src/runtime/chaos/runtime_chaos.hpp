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
    MARROWBY_OP_apply_enemy_daze_from_chaos;

    // The pack's rows merged into the runtime's tables once at boot.
    MARROWBY_OP_register_chaos_content;

    // The timed systems of a shift: buffs and their end notices, the running chew, the headphones.
    MARROWBY_OP_update_chaos_systems;

    // The UFO beacon: a lock, then the officer is moved to another room of the map.
    MARROWBY_OP_can_ufo_beacon_relocate;
    MARROWBY_OP_update_ufo_beacon;
    MARROWBY_OP_draw_ufo_abduction_overlay;

    // The police call and shift chew pickups.
    MARROWBY_OP_apply_police_call;
    MARROWBY_OP_apply_random_shift_chew;

    // The chaos pack's hand weapons: the scythe, the grenade launcher's impact rounds and the
    // wizard focus's three spells, with the effects they leave.
    MARROWBY_OP_fire_scythe;
    MARROWBY_OP_fire_grenade_launcher;
    MARROWBY_OP_update_launcher_rounds;
    MARROWBY_OP_explode_launcher_round;
    MARROWBY_OP_draw_launcher_rounds;
    MARROWBY_OP_cast_wizard_spell;
    MARROWBY_OP_cast_arc_citation;
    MARROWBY_OP_cast_frost_order;
    MARROWBY_OP_cast_fire_code;
    MARROWBY_OP_update_spell_effects;
    MARROWBY_OP_draw_spell_effects;

protected:
    // The timed chew `effect_id` is the one running.
    bool shift_chew_running(const std::string& effect_id) const;
    // Adds one to the save's counter `key`.
    void count_chaos_stat(const std::string& key);
};

}  // namespace marrowby
