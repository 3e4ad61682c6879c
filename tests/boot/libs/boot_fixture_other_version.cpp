// A bundle from another interface version: its record's first field says so, and the rest of the
// record is laid out in a way this build does not know (its factory must never be called).
#include <cstdint>
#include <cstdlib>

#include "boot/bundle_interface.hpp"

namespace {

struct LaterEntry {
    uint32_t interface_version;
    uint32_t flags;
    void (*never_call)();
};

void never_call() { std::abort(); }

constexpr LaterEntry ENTRY{marrowby::BUNDLE_INTERFACE_VERSION + 6, 0, &never_call};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MarrowbyBundleEntry* marrowby_bundle_entry() {
    return reinterpret_cast<const MarrowbyBundleEntry*>(&ENTRY);
}
