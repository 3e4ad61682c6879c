#include "game/resource_packs.hpp"

#include "plume/log.hpp"

namespace marrowby {

namespace {

MarrowbyResourcePacks::Loader& registered() {
    static MarrowbyResourcePacks::Loader loader;
    return loader;
}

}  // namespace

void MarrowbyResourcePacks::set_loader(Loader loader) {
    registered() = std::move(loader);
}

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

plume::TextureRef MarrowbyResourcePacks::get_texture(const std::string& path) {
    const Loader& loader = registered();
    return loader.get_texture ? loader.get_texture(path) : nullptr;
}

}  // namespace marrowby
