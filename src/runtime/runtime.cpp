#include "runtime/runtime.hpp"

#include <exception>

#include "boot/bundle_interface.hpp"
#include "plume/log.hpp"

namespace marrowby {

Runtime::Runtime() { set_name("Runtime"); }

namespace {

// Called through a C function pointer from the loader: nothing may be thrown across it.
plume::Node* create_runtime() {
    try {
        return new Runtime();
    } catch (const std::exception& e) {
        plume::print_error(std::string("Marrowby runtime could not be created: ") + e.what());
    } catch (...) {
        plume::print_error("Marrowby runtime could not be created");
    }
    return nullptr;
}

constexpr MarrowbyBundleEntry BUNDLE_ENTRY{BUNDLE_INTERFACE_VERSION, &create_runtime};

}  // namespace

}  // namespace marrowby

extern "C" __attribute__((visibility("default"))) const MarrowbyBundleEntry* marrowby_bundle_entry() {
    return &marrowby::BUNDLE_ENTRY;
}
