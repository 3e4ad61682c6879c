#pragma once
#include "modules/runtime_gameplay.hpp"

namespace marrowby {

class RuntimeEnemies : public RuntimeGameplay {
public:

};

}  // namespace marrowby
