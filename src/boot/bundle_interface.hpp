#pragma once
// What the boot loader and the runtime bundle agree on. The bundle exports one C function, which
// gives a record that starts with the interface version; the loader reads that version before it
// trusts anything else in the record, so a bundle built against another layout is refused rather
// than called. Raise the version whenever the record or what the loader expects of the runtime
// changes.
#include <cstdint>

namespace plume {
class Node;
}

extern "C" {

struct MarrowbyBundleEntry {
    uint32_t interface_version;
    // A new runtime object, owned by the caller; null when none could be made.
    plume::Node* (*create_runtime)();
};

// The record lives as long as the bundle stays loaded.
const MarrowbyBundleEntry* marrowby_bundle_entry();
}

namespace marrowby {

inline constexpr uint32_t BUNDLE_INTERFACE_VERSION = 1;
inline constexpr const char* BUNDLE_ENTRY_SYMBOL = "marrowby_bundle_entry";

}  // namespace marrowby
