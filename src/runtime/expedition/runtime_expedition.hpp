#pragma once
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

class RuntimeExpedition : public RuntimeStory {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/expedition/runtime_expedition_ops.hpp"

public:
    // Where this mode's objective panel is drawn this frame, for the notices placed below it.
    plume::Rect2 open_objective_panel() override;
};

}  // namespace marrowby
