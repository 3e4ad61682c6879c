#include "runtime/runtime.hpp"

#include <exception>
#include <memory>

#include "boot/bundle_interface.hpp"
#include "game/resource_pack_loader.hpp"
#include "game/update_manager.hpp"
#include "plume/log.hpp"

namespace marrowby {

Runtime::Runtime() { set_name("Runtime"); }

namespace {

// The resource-pack loader belongs to the bundle rather than to a runtime: it is made before the
// first runtime asks for a texture and lives, registered with the facade, until the bundle is
// unloaded, so a reloaded runtime finds the same packs open.
void ensure_resource_pack_loader() {
    static const std::unique_ptr<ResourcePackLoader> loader = [] {
        auto made = std::make_unique<ResourcePackLoader>();
        made->register_with_facade();
        return made;
    }();
}

// Called through a C function pointer from the loader: nothing may be thrown across it.
plume::Node* create_runtime() {
    try {
        ensure_resource_pack_loader();
        UpdateManager::ensure_program_instance();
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
