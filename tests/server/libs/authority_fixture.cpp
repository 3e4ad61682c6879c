// Authority libraries that cannot serve, for the server node's tests, one library per kind:
// AUTHORITY_FIXTURE_KIND 1 speaks another interface version, 2 makes no world, 3 exports no entry,
// 4 was built for another protocol.
#include "server/authority/authority_interface.hpp"

namespace {

[[maybe_unused]] marrowby::AuthorityWorld* make_no_world() { return nullptr; }

}  // namespace

#if AUTHORITY_FIXTURE_KIND != 3
extern "C" __attribute__((visibility("default"))) const MarrowbyAuthorityEntry* marrowby_authority_entry() {
    static const MarrowbyAuthorityEntry entry{
        AUTHORITY_FIXTURE_KIND == 1 ? marrowby::AUTHORITY_INTERFACE_VERSION + 1 : marrowby::AUTHORITY_INTERFACE_VERSION,
        AUTHORITY_FIXTURE_KIND == 4 ? "0123456789abcdef" : marrowby::protocol::PROTOCOL_FINGERPRINT.data(),
        make_no_world};
    return &entry;
}
#else
extern "C" __attribute__((visibility("default"))) int marrowby_authority_unrelated() { return 0; }
#endif
