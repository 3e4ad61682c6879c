/*
 * Derives directly from RuntimeContract and adds nothing; RuntimeNetworking builds on it.
 */
#pragma once
#include "modules/runtime_contract.hpp"

namespace marrowby {

class RuntimeContent : public RuntimeContract {
public:
};

}  // namespace marrowby
