#pragma once
// Resource-pack archives for tests: well-formed packs written with libzip, and raw ZIP bytes for
// the archives no ordinary tool writes (names holding NUL, sizes that lie, repeated names).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plume/math.hpp"
#include "plume/variant.hpp"

namespace marrowby::testing {

using Bytes = std::vector<uint8_t>;

struct RawZipEntry {
    RawZipEntry(std::string entry_name, Bytes entry_data, bool deflated = false,
                std::optional<uint32_t> claimed_size = std::nullopt)
        : name(std::move(entry_name)), data(std::move(entry_data)), deflate(deflated), declared_size(claimed_size) {}

    std::string name;  // stored byte for byte, NUL included
    Bytes data;
    bool deflate = false;
    // The uncompressed size the headers claim; the true size when unset.
    std::optional<uint32_t> declared_size;
};
Bytes write_raw_zip(const std::vector<RawZipEntry>& entries);

// A pack's "pack.json" and its other entries (name to bytes), in that order, written with libzip.
Bytes write_pack_zip(const plume::Dictionary& manifest, const std::vector<std::pair<std::string, Bytes>>& entries);
bool write_pack_file(const std::string& path, const Bytes& bytes);

// A manifest for the key and version that replaces each path by the entry beside it.
plume::Dictionary pack_manifest(const std::string& pack_key, const std::string& version,
                                const std::vector<std::pair<std::string, std::string>>& textures);
// A whole valid pack: every texture an image of one colour, its entry under "textures/".
Bytes make_pack(const std::string& pack_key, const std::string& version,
                const std::vector<std::pair<std::string, plume::Color>>& textures, int side = 4);

Bytes solid_png(int width, int height, plume::Color color);
// A valid one-bit grey PNG of any size, cheap to make even at 20000 x 20000.
Bytes blank_grey_png(int width, int height);

}  // namespace marrowby::testing
