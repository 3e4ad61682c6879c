#pragma once
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

class RuntimeNavigation : public RuntimeCombat {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/navigation/runtime_navigation_ops.hpp"

public:
    // The choice's keys and buttons, for the input handler while the choice is open on the game
    // screen: true when the event was taken (every key and pointer event is, while it is open).
    bool handle_backrooms_exit_choice_input(const plume::InputEvent& event);
};

}  // namespace marrowby
