/*
 * Links RuntimeNetworking to RuntimeEnemies in the chain, adding no members.
 */
#pragma once
#include "modules/runtime_networking.hpp"

namespace marrowby {

class RuntimeGameplay : public RuntimeNetworking {
public:

};

}  // namespace marrowby
