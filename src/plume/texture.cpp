#include "plume/texture.hpp"

#include <mutex>

#include "plume/lru_cache.hpp"
#include "plume/resources.hpp"

namespace plume {

namespace {

std::atomic<uint64_t> next_texture_id{1};

struct PathCache {
    std::mutex mutex;
    // Keyed by the full path so a changed resources folder (tests) never serves a stale picture.
    StringLruCache<std::shared_ptr<Texture>> entries{DEFAULT_TEXTURE_CACHE_BOUND};
};

PathCache& path_cache() {
    static PathCache cache;
    return cache;
}

}  // namespace

Texture::Texture(Image image, std::string path)
    : image_(std::move(image)), path_(std::move(path)), id_(next_texture_id.fetch_add(1)) {}

std::shared_ptr<Texture> Texture::create(Image image) {
    if (image.is_empty()) return nullptr;
    return std::make_shared<Texture>(std::move(image), std::string());
}

std::shared_ptr<Texture> Texture::load(std::string_view rel_path) {
    const std::string full = resource_path(rel_path);
    if (full.empty()) return nullptr;
    PathCache& cache = path_cache();
    std::lock_guard lock(cache.mutex);
    if (const std::shared_ptr<Texture>* cached = cache.entries.get(full)) return *cached;
    std::shared_ptr<Texture> tex;
    Image img;
    if (img.load_png(full) && !img.is_empty()) tex = std::make_shared<Texture>(std::move(img), std::string(rel_path));
    cache.entries.put(full, tex);
    return tex;
}

size_t texture_cache_size() {
    PathCache& cache = path_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void set_texture_cache_bound(size_t bound) {
    PathCache& cache = path_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.set_capacity(bound);
}

size_t texture_cache_bound() {
    PathCache& cache = path_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.capacity();
}

}  // namespace plume
