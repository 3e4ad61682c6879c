/*
 * Carries RuntimeRender on to RuntimeExpedition and adds no members.
 */
#pragma once
#include "modules/runtime_render.hpp"

namespace marrowby {

class RuntimeStory : public RuntimeRender {
public:
};

}  // namespace marrowby
