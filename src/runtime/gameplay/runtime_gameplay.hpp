#pragma once
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

class RuntimeGameplay : public RuntimeNetworking {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/gameplay/runtime_gameplay_ops.hpp"

public:
    // Trainee recovery and onboarding (virtual so spies of the frame order can record them).
    virtual bool trainee_assistance_enabled();
    virtual void update_trainee_recovery(double delta);
    virtual bool onboarding_should_start();
    virtual void onboarding_begin();
    virtual void onboarding_advance(int64_t next_step);
    virtual void onboarding_note_reports(int64_t count);
    virtual void onboarding_note_upgrade();
    virtual void onboarding_complete();
    virtual void update_onboarding(double delta);
    // The movement keys held now: A/Left, D/Right, W/Up, S/Down, opposite keys cancel (unnormalised).
    plume::Vector2 held_move_keys_vector() const;

protected:
    // Keeps the held keys current before the input handler sees the event.
    void input(const plume::InputEvent& event) override;

public:
    // The standard checkpoint: one return point per boss defeat in a solo standard shift (virtual
    // so tests of the officer's death can fake it).
    virtual bool standard_checkpoint_enabled();
    virtual void secure_standard_checkpoint();
    // True when the return prompt is now up (the run goes on paused); false: the caller ends the run.
    virtual bool offer_standard_checkpoint_return();
    virtual void resume_standard_checkpoint();
    virtual void abandon_standard_checkpoint();
};

}  // namespace marrowby
