#pragma once
// What the server node and the authority simulation unit agree on. The unit is a shared library in
// the resources folder that exports one C function giving a record that starts with the interface
// version; the node reads that version before it trusts anything else in the record.
#include <cstdint>

namespace plume {
class Object;
}

extern "C" {

struct MarrowbyAuthorityEntry {
    uint32_t interface_version;
    // A new authority world, owned by the caller; null when none could be made.
    plume::Object* (*create_world)();
};

const MarrowbyAuthorityEntry* marrowby_authority_entry();
}

namespace marrowby {

inline constexpr uint32_t AUTHORITY_INTERFACE_VERSION = 1;
inline constexpr const char* AUTHORITY_ENTRY_SYMBOL = "marrowby_authority_entry";

}  // namespace marrowby
