#pragma once
// The runtime's facade over the program-wide resource-pack loader. The loader exists before the
// runtime and registers its operations here when it is created.
#include <functional>
#include <string>

#include "plume/texture.hpp"

namespace marrowby {

class MarrowbyResourcePacks {
public:
    MarrowbyResourcePacks() = delete;

    struct Loader {
        std::function<bool(const std::string& pack_key)> select_pack;
        std::function<bool(const std::string& pack_key)> remove_pack;
        // The active packs' picture for a game texture path, null when no pack replaces it.
        std::function<plume::TextureRef(const std::string& path)> get_texture;
    };
    // An empty Loader unregisters (the loader's destruction, tests).
    static void set_loader(Loader loader);

    // The loader's own success flag, unchanged; false when no loader is registered.
    static bool select_pack(const std::string& pack_key);
    static bool remove_pack(const std::string& pack_key);
    // Null when no loader is registered or no active pack has a picture for the path: the caller
    // falls back to the base resource, so this is not a failure and logs nothing.
    static plume::TextureRef get_texture(const std::string& path);
};

}  // namespace marrowby
