#pragma once
#include "runtime/contract/runtime_contract.hpp"

namespace marrowby {

class RuntimeContent : public RuntimeContract {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/content/runtime_content_ops.hpp"

public:
    // A beacon's slow and mark run out on every kind of threat, not only the pack's own: the
    // enemy step calls this for the others.
    void count_down_content_marks(plume::Dictionary enemy, double delta);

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
