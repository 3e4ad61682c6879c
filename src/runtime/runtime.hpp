#pragma once
#include "runtime/chaos/runtime_chaos.hpp"

namespace marrowby {

// The one runtime object: every layer stacked, nothing of its own.
class Runtime final : public RuntimeChaos {
public:
    Runtime();
    std::string class_name() const override { return "Runtime"; }
};

}  // namespace marrowby
