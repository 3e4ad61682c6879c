#pragma once
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

class RuntimeRender : public RuntimeLayout {
public:
};

}  // namespace marrowby
