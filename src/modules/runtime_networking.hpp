/*
 * Passes RuntimeContent on to RuntimeGameplay with no members of its own.
 */
#pragma once
#include "modules/runtime_content.hpp"

namespace marrowby {

class RuntimeNetworking : public RuntimeContent {
public:

};

}  // namespace marrowby
