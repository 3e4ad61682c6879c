#pragma once
// A drawable picture: an Image shared by every canvas. The SDL canvas uploads it lazily, once per
// renderer; the software canvas samples the Image directly.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plume/image.hpp"
#include "plume/variant.hpp"

namespace plume {

// Which texels are see-through, by groups of GROUP texels along each row: a software canvas skips the
// clear groups without reading them, copies the opaque ones and blends only the rest.
struct TexelCoverage {
    static constexpr int GROUP = 4;
    enum Kind : uint8_t { CLEAR, OPAQUE, MIXED };
    int groups_per_row = 0;
    std::vector<uint8_t> groups;  // row-major, groups_per_row per texel row
    // The texels of row y that are not clear all lie in ink[y].first .. ink[y].second (exclusive);
    // an empty range for a clear row. A picture stretched or squeezed blends only those.
    std::vector<std::pair<int, int>> ink;
    bool all_opaque = false;  // no texel lets anything through

    const uint8_t* row(int y) const { return groups.data() + size_t(y) * size_t(groups_per_row); }
};

class Texture : public Object {
public:
    // Prefer create(); public so make_shared can reach it.
    Texture(Image image, std::string path);

    static std::shared_ptr<Texture> create(Image image);
    // A resource (relative to the resources folder), decoded once and shared while it stays among
    // the most recently loaded (see set_texture_cache_bound). A path that is missing, refused or
    // undecodable gives nullptr and is remembered as such: resources do not change while the
    // program runs.
    static std::shared_ptr<Texture> load(std::string_view rel_path);

    std::string class_name() const override { return "Texture"; }
    const Image& image() const { return image_; }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    Vector2 size() const { return image_.size(); }
    // The resource path it was loaded from, "" for one made from an Image.
    const std::string& path() const { return path_; }
    // Unique for the life of the process; backends key their uploads by it.
    uint64_t id() const { return id_; }
    // Worked out on first use; the picture never changes.
    const TexelCoverage& coverage() const;

private:
    // A cache line of its own: make_shared puts the reference counts the game thread bumps for every
    // sprite it draws just before the object, and the canvas threads read the picture row by row.
    alignas(64) Image image_;
    mutable std::once_flag coverage_once_;
    mutable std::atomic<bool> coverage_ready_{false};  // skips the once_flag's cost on every later look
    mutable TexelCoverage coverage_;
    std::string path_;
    uint64_t id_;
};

using TextureRef = std::shared_ptr<Texture>;

// Number of entries (found and missing) in the path cache.
size_t texture_cache_size();
// The game's sprites, icons, cutscene pages and a map's room layers come to about 130 pictures:
// all fit, with room for a second map's layers and a resource pack's own.
inline constexpr size_t DEFAULT_TEXTURE_CACHE_BOUND = 256;
// A dropped texture stays alive for whoever still holds it; loading it again decodes it anew.
void set_texture_cache_bound(size_t bound);
size_t texture_cache_bound();

}  // namespace plume
