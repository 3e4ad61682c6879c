/*
 * Loads map documents and room pictures on first request, answers from bounded caches afterwards,
 * and works out room records, spawn points and picture alpha from them. Room and spawn queries run
 * through map_document, and the views they return carry a share of the document, so a view
 * outlives the eviction of its cache entry. Alpha queries run through the collision caches, whose
 * entries point into the same textures the texture cache hands out. A null entry means "looked up
 * and not found". Reading also changes the caches, and the methods take no lock of their own; the
 * work given to other threads is the decoding in get_room_textures.
 */
#include "game/map_library.hpp"

#include <cmath>
#include <future>
#include <vector>

#include "plume/json.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"

namespace marrowby {

namespace {

// Entries after the second are ignored. A list such as [5] is too short and gives the whole
// fallback, not a mix of 5 and the fallback's y.
plume::Vector2 point_or(const plume::VariantView& value, plume::Vector2 fallback) {
    if (!value.is_array()) return fallback;
    const plume::ArrayView a = value.arr();
    if (a.size() < 2) return fallback;
    return {static_cast<float>(a[0].as_float()), static_cast<float>(a[1].as_float())};
}

// The pixel index of a world coordinate: floor(pos / size * count), clamped into the image.
int pixel_index(double pos, double world, int count) {
    // A position of 50 in a world 200 wide, over an image of 64 pixels, gives 50 / 200 * 64 = 16.
    const double v = std::floor(pos / world * count);
    if (!(v >= 0.0)) return 0;  // also NaN
    // The upper limit is tested on the double, before the cast, because converting a value beyond
    // int's range is undefined. With 64 pixels, a position on the far edge gives v = 64 and reads
    // pixel 63.
    if (v >= count - 1) return count - 1;
    return static_cast<int>(v);
}

}  // namespace

MarrowbyMapLibrary::MarrowbyMapLibrary(TextureOverride texture_override)
    : texture_override_(std::move(texture_override)) {}

// Textures already held, remembered misses among them, stay as they are; the new override is asked
// when a key is not in the cache.
void MarrowbyMapLibrary::set_texture_override(TextureOverride texture_override) {
    texture_override_ = std::move(texture_override);
}

// Leaving out "." and "/" keeps an id inside its own folder, and it also keeps joined cache keys
// unambiguous: "a/b" can only be map "a" with room "b". The plain character ranges do not depend
// on the locale.
bool MarrowbyMapLibrary::is_valid_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

plume::Dictionary MarrowbyMapLibrary::parse_map_document(std::string_view text) {
    plume::JsonParseResult parsed = plume::json_parse(text);
    if (!parsed.ok || !parsed.value.is_dictionary()) return {};
    return parsed.value.dict();
}

MarrowbyMapLibrary::Document MarrowbyMapLibrary::map_document(const std::string& map_id) {
    // The cache is asked before the id is checked, so a map injected under an id the rule refuses
    // is still found. The pointer tells whether the id is held; the document it points to may be
    // null, which is a remembered miss.
    if (const Document* cached = maps_.get(map_id)) return *cached;
    // A refused id is not stored, so a run of bad ids cannot push real maps out of the cache.
    if (!is_valid_id(map_id)) return nullptr;
    const std::string path = BASE_PATH + "/" + map_id + "/map.json";
    std::optional<std::string> text;
    if (plume::resource_exists(path)) text = plume::read_resource_text(path);
    // An empty object reads the same as a missing map, so both are remembered as missing.
    plume::Dictionary doc = text ? parse_map_document(*text) : plume::Dictionary();
    Document stored = doc.empty() ? nullptr : std::make_shared<const plume::Dictionary>(std::move(doc));
    maps_.put(map_id, stored);
    return stored;
}

plume::DictionaryView MarrowbyMapLibrary::get_map(const std::string& map_id) {
    Document doc = map_document(map_id);
    if (!doc) return {};
    // Taken in a statement of its own because doc is moved from below. The order in which
    // arguments are evaluated is not fixed, so doc.get() written beside the move could already
    // yield null.
    const plume::Dictionary* raw = doc.get();
    return plume::DictionaryView(std::move(doc), raw);
}

plume::DictionaryView MarrowbyMapLibrary::get_room(const std::string& map_id, const std::string& room_id) {
    Document doc = map_document(map_id);
    if (!doc) return {};
    const plume::Dictionary& map = *doc;
    const plume::Variant* rooms_value = map.find("rooms");
    if (rooms_value == nullptr || !rooms_value->is_dictionary()) return {};
    const plume::Dictionary& rooms = rooms_value->dict();
    // A room entry that is not a record counts as absent, so the caller goes on to the start room
    // just as for an unknown id.
    auto view_of = [&](const plume::Variant* room) -> const plume::Dictionary* {
        return room != nullptr && room->is_dictionary() ? &room->dict() : nullptr;
    };
    // A refused id skips the lookup and goes straight to the start room. With rooms "hall" and
    // "yard" and start_room "hall", asking for "attic" gives the record of "hall"; if start_room
    // named "attic" as well, the result would be empty.
    const plume::Dictionary* room = is_valid_id(room_id) ? view_of(rooms.find(room_id)) : nullptr;
    if (room == nullptr) {
        const plume::Variant* start = map.find("start_room");
        if (start != nullptr && start->is_string()) room = view_of(rooms.find(start->str()));
    }
    if (room == nullptr) return {};
    // The view points at the nested room record but owns the whole document, which is what keeps
    // that record alive.
    return plume::DictionaryView(std::move(doc), room);
}

// Replaces the document and drops the derived slots; pictures already cached for the map stay.
// Views handed out earlier go on showing the old document, which they keep alive.
void MarrowbyMapLibrary::inject_map_for_tests(const std::string& map_id, const plume::Dictionary& document) {
    maps_.put(map_id, document.empty() ? nullptr : std::make_shared<const plume::Dictionary>(document.duplicate(true)));
    forget_derived_of(map_id);
}

void MarrowbyMapLibrary::forget_derived_of(const std::string& map_id) {
    // Cleared before the erase, since the slot it points to may be among those removed. When it
    // belongs to another map, the cost is one extra lookup.
    last_derived_ = nullptr;
    derived_.erase_if([&](const RoomKey& key, const RoomDerived&) { return key.first == map_id; });
}

// Both halves are hashed as string views whichever key type comes in, so a lookup by views finds
// an entry stored under owned strings without building a RoomKey.
size_t MarrowbyMapLibrary::RoomKeyHash::operator()(const std::pair<std::string_view, std::string_view>& k) const {
    const size_t a = std::hash<std::string_view>{}(k.first), b = std::hash<std::string_view>{}(k.second);
    // The halves are mixed unevenly so that their order matters: with a plain a ^ b, map "x" with
    // room "y" would collide with map "y" with room "x".
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// Use the returned reference before asking for another room: adding a slot may push this one out
// of the cache.
MarrowbyMapLibrary::RoomDerived& MarrowbyMapLibrary::room_derived(std::string_view map_id, std::string_view room_id) {
    if (last_derived_ && last_derived_key_.first == map_id && last_derived_key_.second == room_id)
        return *last_derived_;
    RoomDerived* slot = derived_.get(std::pair<std::string_view, std::string_view>(map_id, room_id));
    // Adding may evict the entry last_derived_ still points to; the pointer is set anew below
    // before anyone reads it.
    if (slot == nullptr) slot = &derived_.put(RoomKey(map_id, room_id), RoomDerived{});
    last_derived_key_.first.assign(map_id);
    last_derived_key_.second.assign(room_id);
    last_derived_ = slot;
    return *slot;
}

void MarrowbyMapLibrary::set_cache_bound(Cache cache, size_t bound) {
    switch (cache) {
        case Cache::Maps: return maps_.set_capacity(bound);
        case Cache::Textures: return textures_.set_capacity(bound);
        case Cache::CollisionImages: return collision_images_.set_capacity(bound);
        case Cache::CollisionMasks: return collision_masks_.set_capacity(bound);
        // A smaller bound may evict the remembered slot, so the shortcut is cleared first.
        case Cache::Derived: last_derived_ = nullptr; return derived_.set_capacity(bound);
    }
}

size_t MarrowbyMapLibrary::cache_bound(Cache cache) const {
    switch (cache) {
        case Cache::Maps: return maps_.capacity();
        case Cache::Textures: return textures_.capacity();
        case Cache::CollisionImages: return collision_images_.capacity();
        case Cache::CollisionMasks: return collision_masks_.capacity();
        case Cache::Derived: return derived_.capacity();
    }
    return 0;
}

size_t MarrowbyMapLibrary::cache_size(Cache cache) const {
    switch (cache) {
        case Cache::Maps: return maps_.size();
        case Cache::Textures: return textures_.size();
        case Cache::CollisionImages: return collision_images_.size();
        case Cache::CollisionMasks: return collision_masks_.size();
        case Cache::Derived: return derived_.size();
    }
    return 0;
}

bool MarrowbyMapLibrary::cache_holds(Cache cache, std::string_view key) const {
    switch (cache) {
        case Cache::Maps: return maps_.contains(key);
        case Cache::Textures: return textures_.contains(key);
        case Cache::CollisionImages: return collision_images_.contains(key);
        case Cache::CollisionMasks: return collision_masks_.contains(key);
        case Cache::Derived: {
            // Split at the first slash: "plaza/hall" asks for map "plaza" and room "hall". A key
            // without a slash names no room, so it is not held.
            const size_t slash = key.find('/');
            if (slash == std::string_view::npos) return false;
            return derived_.contains(
                std::pair<std::string_view, std::string_view>(key.substr(0, slash), key.substr(slash + 1)));
        }
    }
    return false;
}

size_t MarrowbyMapLibrary::texture_bytes() const {
    size_t bytes = 0;
    for (const std::string& key : textures_.keys()) {
        const plume::TextureRef* tex = textures_.peek(key);
        // A held key may stand for a missing picture, hence both tests. Each pixel counts four
        // bytes, so 1280 x 720 gives 3,686,400. The cast comes first so that the multiplication
        // runs in size_t rather than int.
        if (tex && *tex) bytes += static_cast<size_t>((*tex)->width()) * (*tex)->height() * 4;
    }
    return bytes;
}

plume::TextureRef MarrowbyMapLibrary::get_room_texture(const std::string& map_id, const std::string& room_id,
                                                       const std::string& layer) {
    // All three parts are checked because all three enter the path. A refused part gives null
    // without leaving a cache entry.
    if (!is_valid_id(map_id) || !is_valid_id(room_id) || !is_valid_id(layer)) return nullptr;
    const std::string key = map_id + "/" + room_id + "/" + layer;
    if (const plume::TextureRef* cached = textures_.get(key)) return *cached;
    const std::string path = BASE_PATH + "/" + key + ".png";
    // The override goes before the game's own file, which is tried when the override is unset or
    // answers null. The outcome is stored either way, so a missing layer is not searched for again
    // while its entry lasts.
    plume::TextureRef tex = texture_override_ ? texture_override_(path) : nullptr;
    if (!tex && plume::resource_exists(path)) tex = plume::Texture::load(path);
    textures_.put(key, tex);
    return tex;
}

void MarrowbyMapLibrary::get_room_textures(const std::string& map_id, const std::string& room_id,
                                           const char* const* layers, size_t count, plume::TextureRef* out) {
    // The override (resource packs) is asked first, here on the calling thread: it is not made for
    // threads. What it does not supply comes from the game's own files, decoded side by side.
    std::vector<size_t> from_files;
    for (size_t i = 0; i < count; ++i) {
        // Set first, so a layer with a refused id is null in the result instead of whatever the
        // caller's array held.
        out[i] = nullptr;
        if (!is_valid_id(map_id) || !is_valid_id(room_id) || !is_valid_id(layers[i])) continue;
        const std::string key = map_id + "/" + room_id + "/" + layers[i];
        if (const plume::TextureRef* cached = textures_.get(key)) {
            out[i] = *cached;
            continue;
        }
        if (texture_override_) {
            if (plume::TextureRef tex = texture_override_(BASE_PATH + "/" + key + ".png")) {
                textures_.put(key, tex);
                out[i] = std::move(tex);
                continue;
            }
        }
        // The index is kept rather than the name, so that each decoded picture later lands in the
        // caller's order.
        from_files.push_back(i);
    }
    // A default future is not valid. A layer whose file does not exist leaves its future that way,
    // and the loop that collects results reads it as null.
    std::vector<std::future<plume::TextureRef>> decoding(from_files.size());
    for (size_t n = 0; n < from_files.size(); ++n) {
        std::string path = BASE_PATH + "/" + map_id + "/" + room_id + "/" + layers[from_files[n]] + ".png";
        if (!plume::resource_exists(path)) continue;
        // A single layer is decoded on the calling thread when get() is called, which saves
        // starting a thread; with two or more, each existing file gets its own task.
        const auto policy = from_files.size() > 1 ? std::launch::async : std::launch::deferred;
        // The task owns its path and touches no member, so the caches are left to the calling
        // thread. Futures from std::async wait in their destructors, so no decode outlives this
        // call.
        decoding[n] = std::async(policy, [path = std::move(path)] {
            plume::TextureRef tex = plume::Texture::load(path);
            // Worked out beside the decode rather than one picture after another on the first draw.
            if (tex && plume::window_draws_in_software()) tex->coverage();
            return tex;
        });
    }
    for (size_t n = 0; n < from_files.size(); ++n) {
        const size_t i = from_files[n];
        plume::TextureRef tex = decoding[n].valid() ? decoding[n].get() : nullptr;
        textures_.put(map_id + "/" + room_id + "/" + layers[i], tex);
        out[i] = std::move(tex);
    }
}

// The key leaves out the layer, so each cache must serve one layer alone: mixing "structures" and
// "collision" in one would return whichever was loaded first. The returned pointer shares
// ownership of the texture, so the pixels survive the texture's eviction.
MarrowbyMapLibrary::ImagePtr MarrowbyMapLibrary::layer_image(const std::string& map_id, const std::string& room_id,
                                                             const std::string& layer,
                                                             plume::StringLruCache<ImagePtr>& cache) {
    const std::string key = map_id + "/" + room_id;
    if (const ImagePtr* cached = cache.get(key)) return *cached;
    plume::TextureRef tex = get_room_texture(map_id, room_id, layer);
    // The texture's own pixels, shared rather than copied: textures never change once loaded.
    ImagePtr image = tex ? ImagePtr(tex, &tex->image()) : nullptr;
    cache.put(key, image);
    return image;
}

std::shared_ptr<const plume::Image> MarrowbyMapLibrary::get_room_collision_image(const std::string& map_id,
                                                                                 const std::string& room_id) {
    return layer_image(map_id, room_id, "structures", collision_images_);
}

std::shared_ptr<const plume::Image> MarrowbyMapLibrary::get_room_collision_mask(const std::string& map_id,
                                                                                const std::string& room_id) {
    // A missing "collision" layer is remembered as null in its own cache, so later calls take the
    // fallback without looking for the file again.
    if (auto mask = layer_image(map_id, room_id, "collision", collision_masks_)) return mask;
    return get_room_collision_image(map_id, room_id);
}

double MarrowbyMapLibrary::sample_alpha(const plume::Image* image, plume::Vector2 world_pos,
                                        plume::Vector2 world_size) {
    if (image == nullptr || image->is_empty()) return 0.0;
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones, before anything is divided by it.
    if (!(world_size.x > 0.0f) || !(world_size.y > 0.0f)) return 0.0;
    const int px = pixel_index(world_pos.x, world_size.x, image->width());
    const int py = pixel_index(world_pos.y, world_size.y, image->height());
    // The fourth byte of the pixel is its alpha: 51 gives 0.2. Positions outside the world read
    // the nearest edge pixel rather than 0, because pixel_index clamps.
    return image->pixel_ptr(px, py)[3] / 255.0;
}

double MarrowbyMapLibrary::structure_alpha_at(const std::string& map_id, const std::string& room_id,
                                              plume::Vector2 world_pos, plume::Vector2 world_size) {
    // The temporary shared pointer lives until the whole statement ends, so the raw pointer holds
    // through the sampling.
    return sample_alpha(get_room_collision_image(map_id, room_id).get(), world_pos, world_size);
}

double MarrowbyMapLibrary::collision_alpha_at(const std::string& map_id, const std::string& room_id,
                                              plume::Vector2 world_pos, plume::Vector2 world_size) {
    return sample_alpha(get_room_collision_mask(map_id, room_id).get(), world_pos, world_size);
}

std::string MarrowbyMapLibrary::get_start_room(const std::string& map_id) {
    // The name is returned as written, without checking that the map has such a room.
    const plume::VariantView start = get_map(map_id).get("start_room");
    if (start.is_string()) return start.str();
    return "parking_lot";
}

plume::Vector2 MarrowbyMapLibrary::get_room_spawn(const std::string& map_id, const std::string& room_id) {
    // An unknown room has already become the start room in get_room, so its spawn is used before
    // the default is.
    return point_or(get_room(map_id, room_id).get("spawn"), DEFAULT_SPAWN);
}

plume::Array MarrowbyMapLibrary::get_room_enemy_spawns(const std::string& map_id, const std::string& room_id) {
    plume::Array out;
    const plume::VariantView spawns = get_room(map_id, room_id).get("enemy_spawns");
    for (const plume::VariantView entry : spawns.arr()) {
        // Short entries are dropped here because point_or would turn them into a spawn at (0, 0).
        if (!entry.is_array() || entry.arr().size() < 2) continue;
        out.push_back(point_or(entry, {}));
    }
    return out;
}

plume::Rect2 MarrowbyMapLibrary::rect_from_value(const plume::Variant& value) {
    if (!value.is_array()) return {};
    const plume::Array& a = value.arr();
    if (a.size() < 4) return {};
    return plume::Rect2(a[0].as_float(), a[1].as_float(), a[2].as_float(), a[3].as_float());
}

}  // namespace marrowby

namespace marrowby {

// Same rule as the overload for plain variants; keep the two in step, since rect_from_array picks
// one by argument type alone.
plume::Rect2 MarrowbyMapLibrary::rect_from_value(const plume::VariantView& value) {
    if (!value.is_array()) return {};
    const plume::ArrayView a = value.arr();
    if (a.size() < 4) return {};
    return plume::Rect2(a[0].as_float(), a[1].as_float(), a[2].as_float(), a[3].as_float());
}

}  // namespace marrowby
