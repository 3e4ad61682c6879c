#pragma once
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

class RuntimeExpedition : public RuntimeStory {
public:
    // Spawning: one threat of a kind placed in a room and tagged with its wave.
    MARROWBY_OP_expedition_spawn_enemy;
};

}  // namespace marrowby
