#pragma once
#include "modules/runtime_enemies.hpp"

namespace marrowby {

class RuntimeCombat : public RuntimeEnemies {
public:

};

}  // namespace marrowby
