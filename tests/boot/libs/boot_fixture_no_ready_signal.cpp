// A runtime that reports its stages but lacks the ready report.
#include <string>

#include "boot/bundle_interface.hpp"
#include "plume/node.hpp"

namespace {

class RuntimeWithoutReady : public plume::Node {
public:
    // Only the status signal is registered, so a search for runtime_boot_ready on this node finds
    // nothing.
    RuntimeWithoutReady() { add_user_signal("runtime_boot_status"); }
    std::string class_name() const override { return "RuntimeWithoutReady"; }

protected:
    // Should this node be started after all, the text shows up as a boot status and gives the late
    // refusal away.
    void ready() override { emit_signal("runtime_boot_status", "SHOULD NEVER START", ""); }
};

plume::Node* create_runtime() { return new RuntimeWithoutReady(); }

constexpr MarrowbyBundleEntry ENTRY{marrowby::BUNDLE_INTERFACE_VERSION, &create_runtime};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MarrowbyBundleEntry* marrowby_bundle_entry() { return &ENTRY; }
