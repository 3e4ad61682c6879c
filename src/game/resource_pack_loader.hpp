#pragma once
// The program-wide resource-pack loader: owns "marrowby_resource_packs.json" and the folder
// "resource_packs" in the user data folder, installs verified downloads, keeps the player's choice
// among "base", "high" and "ultra", holds the chosen packs' archives open as the active chain and
// answers every texture lookup from it. It fills the runtime's facade MarrowbyResourcePacks.
//
// Nothing here logs or throws: refusals are values (false, "", an empty record, a null texture).
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/persistence.hpp"
#include "game/resource_pack_archive.hpp"
#include "plume/object.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class ResourcePackLoader : public plume::SignalHost {
public:
    static constexpr int STATE_VERSION = 2;
    inline static const std::string STATE_FILE = "marrowby_resource_packs.json";
    inline static const std::string PACKS_FOLDER = "resource_packs";

    struct Options {
        // An operating-system path; empty means the program's user data folder.
        std::string user_data_dir;
        // The state file's write steps (tests make them fail); null means the real ones.
        const MarrowbyPersistence::FileOps* file_ops = nullptr;
    };

    // Reads the state file, upgrades an older one and opens the chosen packs. Signal
    // "pack_applied"(pack_key) follows every select and remove, with the resulting choice.
    ResourcePackLoader();
    explicit ResourcePackLoader(Options options);
    // Unregisters from the facade when it is the registered loader.
    ~ResourcePackLoader() override;

    // Makes this the loader behind MarrowbyResourcePacks.
    void register_with_facade();

    plume::TextureRef get_texture(const std::string& texture_path);
    bool has_texture(const std::string& texture_path) const;
    bool install_verified_pack(const std::string& pack_key, const std::string& version, const std::string& path,
                               const std::string& sha256, int64_t size_bytes, const std::string& pack_format = "mbrp");
    bool select_pack(const std::string& pack_key);
    bool remove_pack(const std::string& pack_key);

    plume::Dictionary installed_info(const std::string& pack_key) const;
    // The recorded archive is there, inside the packs folder, with its recorded SHA-256. The hash
    // is kept per file (path, size, modification time, inode) and worked out again on any change.
    bool is_installed(const std::string& pack_key);
    std::string installed_version(const std::string& pack_key) const;
    bool is_installed_current(const std::string& pack_key, const std::string& version);
    std::string active_version(const std::string& pack_key) const;
    bool is_active_current(const std::string& pack_key, const std::string& version) const;
    std::string selected_pack() const;
    const std::string& boot_status() const { return boot_status_; }
    const std::vector<std::string>& active_chain() const { return active_chain_; }

    const std::string& state_path() const { return state_path_; }
    const std::string& packs_dir() const { return packs_dir_; }

private:
    struct FileIdentity {
        int64_t size = -1;
        int64_t mtime_ns = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct KnownHash {
        FileIdentity identity;
        std::string sha256;
    };

    void read_state();
    void migrate_state();
    bool save_state();
    void load_selected_pack_early();
    std::unique_ptr<ResourcePackArchive> open_installed_pack(const std::string& key);
    void remove_user_pack_file(const std::string& path);

    plume::Dictionary installed() const;
    plume::Dictionary record_of(const std::string& key) const;
    // The operating-system path of a recorded path ("user://..." or plain).
    std::string resolve(const std::string& path) const;
    // The resolved path, symlinks followed, when it names a file inside the packs folder; else "".
    std::string inside_packs_folder(const std::string& path) const;
    // The file's SHA-256, worked out now and remembered, under the recorded path's resolved form,
    // with the file's identity.
    std::string hash_now(const std::string& cache_key, const std::string& os_path);
    // The remembered hash while the file's identity is unchanged, else hash_now after the folder
    // check; "" for a file that is missing or outside the packs folder.
    std::string hash_known(const std::string& path);
    static bool identify(const std::string& os_path, FileIdentity& out);

    std::string user_dir_;
    std::string state_path_;
    std::string packs_dir_;
    const MarrowbyPersistence::FileOps* file_ops_;
    bool registered_ = false;

    plume::Dictionary state_;
    std::string boot_status_ = "BASE BUNDLED // PHONE-SAFE";
    std::map<std::string, std::unique_ptr<ResourcePackArchive>> mbrp_readers_;
    std::vector<std::string> active_chain_;
    std::unordered_map<std::string, plume::TextureRef> texture_cache_;
    std::unordered_map<std::string, KnownHash> known_hashes_;
};

}  // namespace marrowby
