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

    // The content pack's threats as drawn in the room.
    MARROWBY_OP_draw_content_enemy;

protected:
    // The override is worn and its burst still runs.
    bool executive_override_burst_running();
};

}  // namespace marrowby
