// A bundle of this build's interface version whose factory makes nothing.
#include "boot/bundle_interface.hpp"

namespace {

plume::Node* create_nothing() { return nullptr; }

constexpr MarrowbyBundleEntry ENTRY{marrowby::BUNDLE_INTERFACE_VERSION, &create_nothing};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MarrowbyBundleEntry* marrowby_bundle_entry() { return &ENTRY; }
