/*
 * Forwards each static call to the matching operation in one process-wide Loader, and supplies a
 * fallback when that operation is empty. The three calls that change packs print an error and
 * return false in that case, while the queries quietly answer as if only the base art existed.
 * Every operation is tested on its own, so a partly filled Loader still serves the calls it
 * supplies.
 */
#include "game/resource_packs.hpp"

#include "plume/log.hpp"

namespace marrowby {

namespace {

// A function-local static is built on first use, so a loader may register during static
// initialisation without depending on the order of source files.
MarrowbyResourcePacks::Loader& registered() {
    static MarrowbyResourcePacks::Loader loader;
    return loader;
}

}  // namespace

// Replaces the whole set: an operation left empty in the new Loader does not keep its earlier
// function.
void MarrowbyResourcePacks::set_loader(Loader loader) { registered() = std::move(loader); }

bool MarrowbyResourcePacks::select_pack(const std::string& pack_key) {
    const Loader& loader = registered();
    if (!loader.select_pack) {
        plume::print_error("Marrowby resource-pack loader is not available to select a pack.");
        return false;
    }
    return loader.select_pack(pack_key);
}

bool MarrowbyResourcePacks::remove_pack(const std::string& pack_key) {
    const Loader& loader = registered();
    if (!loader.remove_pack) {
        plume::print_error("Marrowby resource-pack loader is not available to remove a pack.");
        return false;
    }
    return loader.remove_pack(pack_key);
}

bool MarrowbyResourcePacks::install_verified_pack(const std::string& pack_key, const std::string& version,
                                                  const std::string& path, const std::string& sha256,
                                                  int64_t size_bytes, const std::string& pack_format) {
    const Loader& loader = registered();
    if (!loader.install_verified_pack) {
        plume::print_error("Marrowby resource-pack loader is not available to install a pack.");
        return false;
    }
    return loader.install_verified_pack(pack_key, version, path, sha256, size_bytes, pack_format);
}

plume::TextureRef MarrowbyResourcePacks::get_texture(const std::string& texture_path) {
    const Loader& loader = registered();
    // Calling an empty std::function throws, hence the test before the call.
    return loader.get_texture ? loader.get_texture(texture_path) : nullptr;
}

bool MarrowbyResourcePacks::is_installed(const std::string& pack_key) {
    const Loader& loader = registered();
    return loader.is_installed && loader.is_installed(pack_key);
}

bool MarrowbyResourcePacks::is_installed_current(const std::string& pack_key, const std::string& version) {
    const Loader& loader = registered();
    return loader.is_installed_current && loader.is_installed_current(pack_key, version);
}

bool MarrowbyResourcePacks::is_active_current(const std::string& pack_key, const std::string& version) {
    const Loader& loader = registered();
    if (loader.is_active_current) return loader.is_active_current(pack_key, version);
    // The version is ignored here: "base" is active at any version, and "high" at none.
    return pack_key == "base";
}

std::string MarrowbyResourcePacks::selected_pack() {
    const Loader& loader = registered();
    const std::string chosen = loader.selected_pack ? loader.selected_pack() : std::string();
    // An empty answer from a registered loader also becomes "base", so callers never receive an
    // empty key.
    return chosen.empty() ? "base" : chosen;
}

std::string MarrowbyResourcePacks::boot_status() {
    const Loader& loader = registered();
    return loader.boot_status ? loader.boot_status() : "BASE BUNDLED // PHONE-SAFE";
}

}  // namespace marrowby
