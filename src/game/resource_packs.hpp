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
        // The active packs' picture for a game texture path, or null for none.
        std::function<plume::TextureRef(const std::string& texture_path)> get_texture;
    };
    // An empty Loader unregisters (the loader's destruction, tests).
    static void set_loader(Loader loader);

    // The loader's own success flag, unchanged; false when no loader is registered.
    static bool select_pack(const std::string& pack_key);
    static bool remove_pack(const std::string& pack_key);
    // The override of a game texture, or null: with no loader (or no active pack) nothing is
    // overridden, and that is no error.
    static plume::TextureRef get_texture(const std::string& texture_path);
};

}  // namespace marrowby
