#pragma once
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

class RuntimeExpedition : public RuntimeStory {
public:
};

}  // namespace marrowby
