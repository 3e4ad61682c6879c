#pragma once
// The runtime's facade over the program-wide resource-pack loader. The loader exists before the
// runtime and registers its operations here when it is created.
#include <cstdint>
#include <functional>
#include <string>

#include "plume/texture.hpp"

namespace marrowby {

class MarrowbyResourcePacks {
public:
    MarrowbyResourcePacks() = delete;

    struct Loader {
        std::function<bool(const std::string& pack_key)> select_pack{};
        std::function<bool(const std::string& pack_key)> remove_pack{};
        std::function<bool(const std::string& pack_key, const std::string& version, const std::string& path,
                           const std::string& sha256, int64_t size_bytes, const std::string& pack_format)>
            install_verified_pack{};
        // The active packs' picture for a game texture path, or null for none.
        std::function<plume::TextureRef(const std::string& texture_path)> get_texture{};
        // What the resource-pack screen shows of the installed and chosen packs; the loader keeps
        // its verification results, so these are cheap enough to ask several times a frame.
        std::function<bool(const std::string& pack_key)> is_installed{};
        std::function<bool(const std::string& pack_key, const std::string& version)> is_installed_current{};
        std::function<bool(const std::string& pack_key, const std::string& version)> is_active_current{};
        std::function<std::string()> selected_pack{};
        std::function<std::string()> boot_status{};
    };
    // An empty Loader unregisters (the loader's destruction, tests).
    static void set_loader(Loader loader);

    // The loader's own success flag, unchanged; false when no loader is registered.
    static bool select_pack(const std::string& pack_key);
    static bool remove_pack(const std::string& pack_key);
    // A downloaded file whose size and SHA-256 matched its catalog entry, for the loader to
    // validate and record as installed.
    static bool install_verified_pack(const std::string& pack_key, const std::string& version, const std::string& path,
                                      const std::string& sha256, int64_t size_bytes, const std::string& pack_format);
    // The override of a game texture, or null: with no loader (or no active pack) nothing is
    // overridden, and that is no error.
    static plume::TextureRef get_texture(const std::string& texture_path);

    // Without a loader only the bundled base art is there: nothing installed, "base" chosen and
    // active, and the base boot line.
    static bool is_installed(const std::string& pack_key);
    static bool is_installed_current(const std::string& pack_key, const std::string& version);
    static bool is_active_current(const std::string& pack_key, const std::string& version);
    static std::string selected_pack();
    static std::string boot_status();
};

}  // namespace marrowby
