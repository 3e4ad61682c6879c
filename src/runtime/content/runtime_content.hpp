#pragma once
#include "runtime/contract/runtime_contract.hpp"

namespace marrowby {

class RuntimeContent : public RuntimeContract {
public:
};

}  // namespace marrowby
