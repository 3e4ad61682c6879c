// The library's one export: the versioned record the server node opens it by.
#include "server/authority/authority_interface.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace {

marrowby::AuthorityWorld* create_world() { return new marrowby::authority::AuthorityRuntime(); }

constexpr MarrowbyAuthorityEntry ENTRY{marrowby::AUTHORITY_INTERFACE_VERSION, &create_world};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MarrowbyAuthorityEntry* marrowby_authority_entry() {
    return &ENTRY;
}
