#pragma once
// The one reader of the game's map resources: each map's "map.json" and each room's layer images
// below BASE_PATH in the resources folder. What it loads is immutable: callers get read-only views
// (and take duplicate() for a record of their own). Every cache is bounded and drops its least
// recently used entry; a missing resource is remembered as missing and counts toward the bound.
//
// It needs neither a window nor the runtime: the client's runtime holds one as `map_lib`, and the
// authoritative server's world keeps its own instance over the same resources.
//
// Map and room ids reach file paths and some come from outside (host settings, server snapshots,
// door targets), so only ids made of letters, digits, "_" and "-" are looked up; any other id reads
// as an unknown map or room.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "plume/image.hpp"
#include "plume/lru_cache.hpp"
#include "plume/math.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"
#include "plume/variant_view.hpp"

namespace marrowby {

namespace world_geometry {
struct RoomGeometry;
}

class MarrowbyMapLibrary {
public:
    inline static const std::string BASE_PATH = "assets/maps";
    inline static const plume::Vector2 DEFAULT_SPAWN{640.0f, 430.0f};

    // Asked first for every layer texture, with the layer's resource path
    // ("assets/maps/<map>/<room>/<layer>.png"); a null answer means "no override".
    using TextureOverride = std::function<plume::TextureRef(const std::string& res_path)>;

    MarrowbyMapLibrary() = default;
    explicit MarrowbyMapLibrary(TextureOverride texture_override);
    // The resource-pack loader plugs in here; without one no layer is ever overridden.
    void set_texture_override(TextureOverride texture_override);

    static bool is_valid_id(std::string_view id);

    // The map's document, or an empty record for a missing, unreadable or non-object file.
    plume::DictionaryView get_map(const std::string& map_id);
    // The room's record; for a room the map lacks, the record of the map's "start_room" when that
    // names an existing room; else an empty record. Only keyed records count as rooms.
    plume::DictionaryView get_room(const std::string& map_id, const std::string& room_id);
    plume::TextureRef get_room_texture(const std::string& map_id, const std::string& room_id, const std::string& layer);
    // The layers' textures in order into out[0..count) (nullptr for a missing layer). Layers not yet
    // loaded decode side by side (those the override does not supply), so a room's first frame waits
    // for its largest picture alone.
    void get_room_textures(const std::string& map_id, const std::string& room_id, const char* const* layers,
                           size_t count, plume::TextureRef* out);
    // The pixels of the "structures" layer.
    std::shared_ptr<const plume::Image> get_room_collision_image(const std::string& map_id, const std::string& room_id);
    // The pixels of the "collision" layer, else those of "structures".
    std::shared_ptr<const plume::Image> get_room_collision_mask(const std::string& map_id, const std::string& room_id);
    // Alpha (0..1) of the image stretched over world_size, under world_pos; 0 without an image.
    double structure_alpha_at(const std::string& map_id, const std::string& room_id, plume::Vector2 world_pos,
                              plume::Vector2 world_size);
    double collision_alpha_at(const std::string& map_id, const std::string& room_id, plume::Vector2 world_pos,
                              plume::Vector2 world_size);
    std::string get_start_room(const std::string& map_id);                                 // "parking_lot" when absent
    plume::Vector2 get_room_spawn(const std::string& map_id, const std::string& room_id);  // (640, 430)
    // Points of the room's "enemy_spawns", skipping entries that are not lists of two or more.
    plume::Array get_room_enemy_spawns(const std::string& map_id, const std::string& room_id);
    // [x, y, width, height] (further entries ignored); anything else gives the zero rectangle.
    plume::Rect2 rect_from_array(const plume::Variant& value) const { return rect_from_value(value); }
    plume::Rect2 rect_from_array(const plume::VariantView& value) const { return rect_from_value(value); }
    static plume::Rect2 rect_from_value(const plume::Variant& value);
    static plume::Rect2 rect_from_value(const plume::VariantView& value);

    // Alpha sampling of one image, the rule both *_alpha_at share.
    static double sample_alpha(const plume::Image* image, plume::Vector2 world_pos, plume::Vector2 world_size);
    // A document's text as the library reads it: an object gives the record, anything else empty.
    static plume::Dictionary parse_map_document(std::string_view text);

    // Replaces what the library knows of a map, as if its file held `document` (a deep copy is kept;
    // an empty record reads as a missing map). Whatever was derived from the old one is dropped.
    void inject_map_for_tests(const std::string& map_id, const plume::Dictionary& document);

    // Data other modules derive from one room, one typed slot per kind, kept as long as the room's
    // entry stays in the derived cache. Filled by the deriving module on first use.
    struct RoomDerived {
        std::shared_ptr<const world_geometry::RoomGeometry> geometry;
        // The same room read by its collider records alone (the co-op server's rule).
        std::shared_ptr<const world_geometry::RoomGeometry> record_geometry;
    };
    // The room's slot, marked as just used; made empty when absent.
    RoomDerived& room_derived(std::string_view map_id, std::string_view room_id);

    enum class Cache { Maps, Textures, CollisionImages, CollisionMasks, Derived };
    // A whole map's working set fits each default with room to spare: the largest map has 13 rooms
    // of up to five layers; the player, the menu scene and the backrooms hop across a few maps.
    static constexpr size_t DEFAULT_MAP_BOUND = 8;
    static constexpr size_t DEFAULT_TEXTURE_BOUND = 160;
    static constexpr size_t DEFAULT_IMAGE_BOUND = 64;
    static constexpr size_t DEFAULT_DERIVED_BOUND = 64;
    void set_cache_bound(Cache cache, size_t bound);
    size_t cache_bound(Cache cache) const;
    // Entries held, found and missing alike.
    size_t cache_size(Cache cache) const;
    // Whether an entry (found or missing) is held for the key: a map id, "map/room/layer" for
    // textures, "map/room" for the others.
    bool cache_holds(Cache cache, std::string_view key) const;
    // Pixel bytes the textures held right now keep alive.
    size_t texture_bytes() const;

private:
    using Document = std::shared_ptr<const plume::Dictionary>;
    using ImagePtr = std::shared_ptr<const plume::Image>;
    using RoomKey = std::pair<std::string, std::string>;
    struct RoomKeyHash {
        using is_transparent = void;
        size_t operator()(const std::pair<std::string_view, std::string_view>& k) const;
        size_t operator()(const RoomKey& k) const {
            return (*this)(std::pair<std::string_view, std::string_view>(k.first, k.second));
        }
    };
    struct RoomKeyEq {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return std::string_view(a.first) == std::string_view(b.first) &&
                   std::string_view(a.second) == std::string_view(b.second);
        }
    };

    // The map's document, or null for a missing one.
    Document map_document(const std::string& map_id);
    ImagePtr layer_image(const std::string& map_id, const std::string& room_id, const std::string& layer,
                         plume::StringLruCache<ImagePtr>& cache);
    void forget_derived_of(const std::string& map_id);

    TextureOverride texture_override_;
    plume::StringLruCache<Document> maps_{DEFAULT_MAP_BOUND};
    plume::StringLruCache<plume::TextureRef> textures_{DEFAULT_TEXTURE_BOUND};
    plume::StringLruCache<ImagePtr> collision_images_{DEFAULT_IMAGE_BOUND};
    plume::StringLruCache<ImagePtr> collision_masks_{DEFAULT_IMAGE_BOUND};
    plume::LruCache<RoomKey, RoomDerived, RoomKeyHash, RoomKeyEq> derived_{DEFAULT_DERIVED_BOUND};
    // The slot asked for last, already the newest entry: a mover asks for its room many times a
    // frame. Cleared whenever an entry may leave.
    RoomKey last_derived_key_;
    RoomDerived* last_derived_ = nullptr;
};

}  // namespace marrowby
