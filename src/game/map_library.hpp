#pragma once
// The one reader of the game's map resources: each map's "map.json" and each room's layer images
// below BASE_PATH in the resources folder. Everything it loads is cached for its whole life.
//
// It needs neither a window nor the runtime: the client's runtime holds one as `map_lib`, and the
// authoritative server's world keeps its own instance over the same resources.
//
// Map and room ids reach file paths and some come from outside (host settings, server snapshots,
// door targets), so only ids made of letters, digits, "_" and "-" are looked up; any other id reads
// as an unknown map or room.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "plume/image.hpp"
#include "plume/math.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"

namespace marrowby {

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
    plume::Dictionary get_map(const std::string& map_id);
    // The room's record; for a room the map lacks, the record of the map's "start_room" when that
    // names an existing room; else an empty record. Only keyed records count as rooms.
    plume::Dictionary get_room(const std::string& map_id, const std::string& room_id);
    plume::TextureRef get_room_texture(const std::string& map_id, const std::string& room_id,
                                       const std::string& layer);
    // The pixels of the "structures" layer.
    std::shared_ptr<const plume::Image> get_room_collision_image(const std::string& map_id,
                                                                 const std::string& room_id);
    // The pixels of the "collision" layer, else those of "structures".
    std::shared_ptr<const plume::Image> get_room_collision_mask(const std::string& map_id,
                                                                const std::string& room_id);
    // Alpha (0..1) of the image stretched over world_size, under world_pos; 0 without an image.
    double structure_alpha_at(const std::string& map_id, const std::string& room_id, plume::Vector2 world_pos,
                              plume::Vector2 world_size);
    double collision_alpha_at(const std::string& map_id, const std::string& room_id, plume::Vector2 world_pos,
                              plume::Vector2 world_size);
    std::string get_start_room(const std::string& map_id);  // "parking_lot" when absent
    plume::Vector2 get_room_spawn(const std::string& map_id, const std::string& room_id);  // (640, 430)
    // Points of the room's "enemy_spawns", skipping entries that are not lists of two or more.
    plume::Array get_room_enemy_spawns(const std::string& map_id, const std::string& room_id);
    // [x, y, width, height] (further entries ignored); anything else gives the zero rectangle.
    plume::Rect2 rect_from_array(const plume::Variant& value) const { return rect_from_value(value); }
    static plume::Rect2 rect_from_value(const plume::Variant& value);

    // Alpha sampling of one image, the rule both *_alpha_at share.
    static double sample_alpha(const plume::Image* image, plume::Vector2 world_pos, plume::Vector2 world_size);
    // A document's text as the library reads it: an object gives the record, anything else empty.
    static plume::Dictionary parse_map_document(std::string_view text);

    // The caches, by the keys the rest of the game knows them by.
    plume::Dictionary map_cache;      // map id -> MapDocument
    plume::Dictionary texture_cache;  // "map/room/layer" -> Texture, or null when it did not load
    std::unordered_map<std::string, std::shared_ptr<const plume::Image>> collision_image_cache;  // "map/room"
    std::unordered_map<std::string, std::shared_ptr<const plume::Image>> collision_mask_cache;   // "map/room"
    // Typed data another module derives from a room record once (the compiled collision shapes),
    // by map id then room id; it lives and dies with the records it came from.
    std::unordered_map<std::string, std::unordered_map<std::string, std::shared_ptr<const void>>> room_derived_cache;

private:
    std::shared_ptr<const plume::Image> layer_image(const std::string& map_id, const std::string& room_id,
                                                    const std::string& layer,
                                                    std::unordered_map<std::string, std::shared_ptr<const plume::Image>>& cache);

    TextureOverride texture_override_;
    // Resources do not change while the program runs: a missing or broken map and a missing layer
    // are remembered once instead of being looked up again on every collision test.
    std::unordered_set<std::string> missing_maps_;
    std::unordered_set<std::string> missing_textures_;
};

}  // namespace marrowby
