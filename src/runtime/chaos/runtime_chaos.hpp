#pragma once
#include "runtime/expedition/runtime_expedition.hpp"

namespace marrowby {

class RuntimeChaos : public RuntimeExpedition {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/chaos/runtime_chaos_ops.hpp"

protected:
    // The timed chew `effect_id` is the one running.
    bool shift_chew_running(const std::string& effect_id) const;
    // Adds one to the save's counter `key`.
    void count_chaos_stat(const std::string& key);
};

}  // namespace marrowby
