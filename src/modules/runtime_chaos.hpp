/*
 * Puts a class without members of its own on RuntimeExpedition.
 */
#pragma once
#include "modules/runtime_expedition.hpp"

namespace marrowby {

class RuntimeChaos : public RuntimeExpedition {
public:
};

}  // namespace marrowby
