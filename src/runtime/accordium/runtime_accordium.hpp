#pragma once
#include "runtime/navigation/runtime_navigation.hpp"
#include "plume/variant_view.hpp"

namespace marrowby {

class RuntimeAccordium : public RuntimeNavigation {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/accordium/runtime_accordium_ops.hpp"

public:
    // The room record the doors are read from: the selected map's, through the map library.
    virtual plume::Dictionary door_room(const std::string& room_id);

    // A window or fixture record of the renovation site, read-only; empty when there is none.
    plume::DictionaryView accordium_site_room(const std::string& room_id);
    // Raises a saved statistic by `by`.
    void accordium_raise_stat(const std::string& key, int64_t by = 1);
    // One press on the police stop's overlay: the next stage, or nothing while waiting.
    void advance_police_stop_overlay();
};

}  // namespace marrowby
