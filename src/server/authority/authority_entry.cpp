// The library's one export: the versioned record the server node opens it by, with the protocol
// the library was built for.
#include "server/authority/authority_interface.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace {

marrowby::AuthorityWorld* create_world() { return new marrowby::authority::AuthorityRuntime(); }

constexpr MarrowbyAuthorityEntry ENTRY{marrowby::AUTHORITY_INTERFACE_VERSION,
                                       marrowby::protocol::PROTOCOL_FINGERPRINT.data(), &create_world};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MarrowbyAuthorityEntry* marrowby_authority_entry() {
    return &ENTRY;
}
