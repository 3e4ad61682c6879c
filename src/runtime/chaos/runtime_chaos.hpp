#pragma once
#include "runtime/expedition/runtime_expedition.hpp"

namespace marrowby {

class RuntimeChaos : public RuntimeExpedition {
public:
};

}  // namespace marrowby
