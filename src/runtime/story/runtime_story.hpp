#pragma once
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

class RuntimeStory : public RuntimeRender {
public:
};

}  // namespace marrowby
