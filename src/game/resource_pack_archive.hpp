#pragma once
// The resource-pack archive ("mbrp"): a ZIP holding "pack.json" and the PNG entries it names under
// "textures/". Every rule a pack must meet lives here, in one place, for the loader and for
// whatever makes packs: the texture-path rule, the entry-name rule and the one validation routine.
//
// Reading is in memory only: entries are read by name with a cap on the bytes inflated, images are
// decoded with a cap on their size, and nothing is extracted to disk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plume/image.hpp"
#include "plume/variant.hpp"
#include "plume/zip.hpp"

namespace marrowby {

inline const std::string MBRP_FORMAT = "marrowby-resource-pack";
inline const std::string MBRP_FORMAT_KEY = "mbrp";
inline const std::string MBRP_MANIFEST_ENTRY = "pack.json";
inline constexpr int MBRP_FORMAT_VERSION = 1;
inline constexpr size_t MAX_TEXTURES_PER_PACK = 5000;
// Bytes actually inflated from one entry (the manifest or an image), whatever its header declares.
inline constexpr size_t MAX_PACK_ENTRY_BYTES = size_t{64} << 20;
// Width or height of a pack image; anything larger is not decoded at all.
inline constexpr int MAX_PACK_IMAGE_SIDE = 8192;

// The packs that can be installed; "base" is the bundled art and never an archive.
const std::vector<std::string>& allowed_pack_keys();
bool is_allowed_pack_key(std::string_view key);
// Lower-cased with the blanks around it trimmed, as every pack key is compared.
std::string normalize_pack_key(std::string_view key);

// A validated manifest: what the loader keeps of "pack.json".
struct ResourcePackManifest {
    std::string pack_key;  // normalised
    std::string version;
    // Texture path to archive entry, in manifest order, and the same as an index.
    std::vector<std::pair<std::string, std::string>> textures;
    std::unordered_map<std::string, std::string> entry_by_path;

    size_t texture_count() const { return textures.size(); }
    // The entry replacing a texture path, or null when the pack does not list it.
    const std::string* entry_for(const std::string& texture_path) const;
};

struct PackValidation {
    bool ok = false;
    size_t texture_count = 0;
    // One of "FORMAT", "PACK KEY", "VERSION", "TEXTURES", "TEXTURE COUNT", "TEXTURE COUNT METADATA",
    // "DUPLICATE FILE", "MANIFEST MISSING", "BLOCKED RESOURCE PATH", "BAD TEXTURE ENTRY",
    // "EXTRA FILE"; or, before the manifest could be read, "ARCHIVE" (not a readable ZIP) and
    // "MANIFEST" ("pack.json" missing, empty, too large, not UTF-8 or not a JSON object).
    std::string error;
};

class ResourcePackArchive {
public:
    // A game texture path a pack may replace: under "assets/", a ".png", never a collision,
    // structure or navigation mask, no ".." and no backslash.
    static bool is_allowed_texture_path(std::string_view path);
    // An archive entry a texture may name: "textures/...png", no "..", backslash or leading "/",
    // and no control character (NUL included) anywhere in the stored name.
    static bool is_allowed_archive_entry(std::string_view name);

    // The rules in order; the first that fails gives the reason. An empty expected version skips
    // the version rule.
    static PackValidation validate_manifest(const plume::ZipReader& archive, const plume::Dictionary& manifest,
                                            std::string_view expected_key, std::string_view expected_version);

    // Opening: the ZIP, "pack.json" as UTF-8 JSON of one object, then the validation.
    static std::unique_ptr<ResourcePackArchive> open_file(const std::string& path, std::string_view expected_key,
                                                          std::string_view expected_version,
                                                          PackValidation* result = nullptr);
    static std::unique_ptr<ResourcePackArchive> open_memory(std::vector<uint8_t> bytes, std::string_view expected_key,
                                                            std::string_view expected_version,
                                                            PackValidation* result = nullptr);

    const ResourcePackManifest& manifest() const { return manifest_; }
    const plume::ZipReader& reader() const { return reader_; }

    // The decoded replacement for a texture path, or nothing: the pack does not list it, or its
    // entry is refused by the entry rule, empty, over the byte cap, not a PNG, empty as an image
    // or over the size cap.
    bool read_texture_image(const std::string& texture_path, plume::Image& out) const;

private:
    static std::unique_ptr<ResourcePackArchive> finish_open(plume::ZipReader reader, std::string_view expected_key,
                                                            std::string_view expected_version, PackValidation* result);

    plume::ZipReader reader_;
    ResourcePackManifest manifest_;
};

}  // namespace marrowby
