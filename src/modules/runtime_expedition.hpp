/*
 * Derives from RuntimeStory without adding members; RuntimeChaos continues from it.
 */
#pragma once
#include "modules/runtime_story.hpp"

namespace marrowby {

class RuntimeExpedition : public RuntimeStory {
public:
};

}  // namespace marrowby
