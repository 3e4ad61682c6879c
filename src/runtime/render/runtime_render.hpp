#pragma once
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

class RuntimeRender : public RuntimeLayout {
public:
    // The level-up cards' row of an upgrade.
    MARROWBY_OP_get_upgrade_def;
};

}  // namespace marrowby
