/*
 * Derives from RuntimeLayout, adds nothing, and serves as RuntimeStory's base.
 */
#pragma once
#include "modules/runtime_layout.hpp"

namespace marrowby {

class RuntimeRender : public RuntimeLayout {
public:
};

}  // namespace marrowby
