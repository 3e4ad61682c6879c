/*
 * Holds pictures under unique ids, works out their coverage on demand and shares loaded files
 * through a bounded cache. load() checks the cache, decodes without the lock and checks again
 * before storing, while create() bypasses the cache. Coverage is computed once per texture behind
 * a once flag and is then read without locking. The cache functions share one mutex-guarded
 * PathCache.
 */
#include "plume/texture.hpp"

#include <algorithm>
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

const TexelCoverage& Texture::coverage() const {
    // Pairs with the release store at the end: a reader that sees true also sees the finished
    // coverage_ and skips call_once.
    if (coverage_ready_.load(std::memory_order_acquire)) return coverage_;
    std::call_once(coverage_once_, [this] {
        const int w = image_.width(), h = image_.height();
        // Rounded up, so a last group narrower than GROUP still gets its byte.
        coverage_.groups_per_row = (w + TexelCoverage::GROUP - 1) / TexelCoverage::GROUP;
        coverage_.groups.resize(size_t(coverage_.groups_per_row) * size_t(std::max(h, 0)));
        coverage_.ink.assign(size_t(std::max(h, 0)), {0, 0});
        uint8_t* out = coverage_.groups.data();
        bool all_opaque = w > 0 && h > 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = image_.pixel_ptr(0, y);
            // Half-open span of the texels with any alpha: alphas 0 9 0 255 0 give {1, 4}. A fully
            // clear row leaves end at 0 and keeps {0, 0}.
            int first = w, end = 0;
            for (int x = 0; x < w; ++x) {
                const uint8_t a = row[x * 4 + 3];
                if (a != 0) {
                    first = std::min(first, x);
                    end = x + 1;
                }
                all_opaque = all_opaque && a == 255;
            }
            if (end > 0) coverage_.ink[size_t(y)] = {first, end};
            for (int x0 = 0; x0 < w; x0 += TexelCoverage::GROUP) {
                const int x1 = std::min(w, x0 + TexelCoverage::GROUP);
                // A group is uniform when all its texels are clear or all are opaque; one partial
                // texel, or a clear one beside an opaque one, makes it MIXED.
                bool any_clear = false, any_opaque = false, any_partial = false;
                for (int x = x0; x < x1; ++x) {
                    const uint8_t a = row[x * 4 + 3];
                    any_clear |= a == 0;
                    any_opaque |= a == 255;
                    any_partial |= a != 0 && a != 255;
                }
                *out++ = any_partial || (any_clear && any_opaque) ? TexelCoverage::MIXED
                         : any_opaque                             ? TexelCoverage::OPAQUE
                                                                  : TexelCoverage::CLEAR;
            }
        }
        coverage_.all_opaque = all_opaque;
        coverage_ready_.store(true, std::memory_order_release);
    });
    return coverage_;
}

std::shared_ptr<Texture> Texture::create(Image image) {
    if (image.is_empty()) return nullptr;
    return std::make_shared<Texture>(std::move(image), std::string());
}

std::shared_ptr<Texture> Texture::load(std::string_view rel_path) {
    const std::string full = resource_path(rel_path);
    if (full.empty()) return nullptr;
    PathCache& cache = path_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (const std::shared_ptr<Texture>* cached = cache.entries.get(full)) return *cached;
    }
    // Decoded outside the lock, so several pictures can decode at once; the first one cached wins.
    std::shared_ptr<Texture> tex;
    Image img;
    // A failed load leaves tex null, and that null is cached too, so the file is not decoded again
    // while its entry stays.
    if (img.load_png(full) && !img.is_empty()) tex = std::make_shared<Texture>(std::move(img), std::string(rel_path));
    std::lock_guard lock(cache.mutex);
    // Another thread may have stored this path during the decode; returning its texture drops
    // ours, so both callers share one picture and id.
    if (const std::shared_ptr<Texture>* cached = cache.entries.get(full)) return *cached;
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
