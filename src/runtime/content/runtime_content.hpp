#pragma once
#include "runtime/contract/runtime_contract.hpp"

namespace marrowby {

class RuntimeContent : public RuntimeContract {
public:
    // Officer effects: what the selected officer and the executive override's burst add to a
    // shift, asked for at the moment a rule needs them.
    MARROWBY_OP_content_current_officer_id;
    MARROWBY_OP_content_officer_move_multiplier;
    MARROWBY_OP_content_officer_action_multiplier;
    MARROWBY_OP_content_is_paranormal_threat;
    MARROWBY_OP_content_officer_damage_multiplier;
    MARROWBY_OP_content_incoming_damage_multiplier;
    MARROWBY_OP_content_status_duration_multiplier;

    // Registration and availability: the pack's rows join the runtime's tables once at boot; its
    // officers, items and every map are available whatever the save owns.
    MARROWBY_OP_register_content_megapack;
    MARROWBY_OP_officer_is_available;
    MARROWBY_OP_item_is_available;
    MARROWBY_OP_map_is_available;
    MARROWBY_OP_available_item_ids;

    // Special equipment: the special slot's pulse, its effect on threats and its HUD text and ring.
    MARROWBY_OP_content_equipment_base_cooldown;
    MARROWBY_OP_content_apply_enemy_effect;
    MARROWBY_OP_update_content_equipment;
    MARROWBY_OP_content_equipment_status_text;
    MARROWBY_OP_draw_content_equipment_fx;

    // Mime walls.
    MARROWBY_OP_spawn_mime_wall;
    MARROWBY_OP_update_mime_walls;
    MARROWBY_OP_draw_mime_walls;

    // The pack's threats: touch effects and the per-frame ability step.
    MARROWBY_OP_content_enemy_contact_effect;
    MARROWBY_OP_update_content_enemy_abilities;

    // A beacon's slow and mark run out on every kind of threat, not only the pack's own: the
    // enemy step calls this for the others.
    void count_down_content_marks(plume::Dictionary enemy, double delta);

    // The content pack's threats as drawn in the room.
    MARROWBY_OP_draw_content_enemy;

protected:
    // The override is worn and its burst still runs.
    bool executive_override_burst_running();

private:
    std::string special_slot_item();
    bool enemy_within_pulse(int64_t index, double range);
    void pulse_incident_beacon();
    void pulse_containment_projector();
    void pulse_executive_override();
    void advance_boss_phase(plume::Dictionary& enemy, const std::string& kind);
    void use_content_ability(plume::Dictionary& enemy, const std::string& kind, plume::Vector2 target);
};

}  // namespace marrowby
