// Stand-ins of the authority simulation unit for the server node's tests, one library per kind:
// AUTHORITY_FIXTURE_KIND 0 makes worlds, 1 speaks another interface version, 2 makes no world,
// 3 exports no entry at all.
#include "plume/variant.hpp"
#include "server/authority_unit.hpp"

namespace {

class FixtureWorld : public plume::Object {
public:
    std::string class_name() const override { return "FixtureAuthorityWorld"; }
};

[[maybe_unused]] plume::Object* make_world() { return AUTHORITY_FIXTURE_KIND == 2 ? nullptr : new FixtureWorld(); }

}  // namespace

#if AUTHORITY_FIXTURE_KIND != 3
extern "C" __attribute__((visibility("default"))) const MarrowbyAuthorityEntry* marrowby_authority_entry() {
    static const MarrowbyAuthorityEntry entry{
        AUTHORITY_FIXTURE_KIND == 1 ? marrowby::AUTHORITY_INTERFACE_VERSION + 1 : marrowby::AUTHORITY_INTERFACE_VERSION,
        make_world};
    return &entry;
}
#else
extern "C" __attribute__((visibility("default"))) int marrowby_authority_unrelated() { return 0; }
#endif
