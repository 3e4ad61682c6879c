#include "game/map_library.hpp"

#include <cmath>

#include "plume/json.hpp"
#include "plume/resources.hpp"

namespace marrowby {

namespace {

plume::Vector2 point_or(const plume::Variant& value, plume::Vector2 fallback) {
    if (!value.is_array()) return fallback;
    const plume::Array& a = value.arr();
    if (a.size() < 2) return fallback;
    return {a[0].as_float(), a[1].as_float()};
}

// The pixel index of a world coordinate: floor(pos / size * count), clamped into the image.
int pixel_index(double pos, double world, int count) {
    const double v = std::floor(pos / world * count);
    if (!(v >= 0.0)) return 0;  // also NaN
    if (v >= count - 1) return count - 1;
    return static_cast<int>(v);
}

}  // namespace

MarrowbyMapLibrary::MarrowbyMapLibrary(TextureOverride texture_override)
    : texture_override_(std::move(texture_override)) {}

void MarrowbyMapLibrary::set_texture_override(TextureOverride texture_override) {
    texture_override_ = std::move(texture_override);
}

bool MarrowbyMapLibrary::is_valid_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

plume::Dictionary MarrowbyMapLibrary::parse_map_document(std::string_view text) {
    plume::JsonParseResult parsed = plume::json_parse(text);
    if (!parsed.ok || !parsed.value.is_dictionary()) return {};
    return parsed.value.dict();
}

plume::Dictionary MarrowbyMapLibrary::get_map(const std::string& map_id) {
    if (const plume::Variant* cached = map_cache.find(map_id); cached && cached->is_dictionary()) return cached->dict();
    if (!is_valid_id(map_id) || missing_maps_.count(map_id)) return {};
    const std::string path = BASE_PATH + "/" + map_id + "/map.json";
    std::optional<std::string> text;
    if (plume::resource_exists(path)) text = plume::read_resource_text(path);
    // An empty object reads the same as a missing map, so both are remembered as missing.
    plume::Dictionary doc = text ? parse_map_document(*text) : plume::Dictionary();
    if (doc.empty()) {
        missing_maps_.insert(map_id);
        return {};
    }
    map_cache.set(map_id, doc);
    return doc;
}

plume::Dictionary MarrowbyMapLibrary::get_room(const std::string& map_id, const std::string& room_id) {
    const plume::Dictionary map = get_map(map_id);
    if (map.empty()) return {};
    const plume::Variant* rooms_value = map.find("rooms");
    if (rooms_value == nullptr || !rooms_value->is_dictionary()) return {};
    const plume::Dictionary& rooms = rooms_value->dict();
    if (is_valid_id(room_id)) {
        const plume::Variant* room = rooms.find(room_id);
        if (room != nullptr && room->is_dictionary()) return room->dict();
    }
    const plume::Variant* start = map.find("start_room");
    if (start != nullptr && start->is_string()) {
        const plume::Variant* room = rooms.find(start->str());
        if (room != nullptr && room->is_dictionary()) return room->dict();
    }
    return {};
}

plume::TextureRef MarrowbyMapLibrary::get_room_texture(const std::string& map_id, const std::string& room_id,
                                                       const std::string& layer) {
    const std::string key = map_id + "/" + room_id + "/" + layer;
    if (const plume::Variant* cached = texture_cache.find(key)) return cached->as<plume::Texture>();
    if (!is_valid_id(map_id) || !is_valid_id(room_id) || !is_valid_id(layer)) return nullptr;
    if (missing_textures_.count(key)) return nullptr;
    const std::string path = BASE_PATH + "/" + key + ".png";
    if (texture_override_) {
        if (plume::TextureRef tex = texture_override_(path)) {
            texture_cache.set(key, tex);
            return tex;
        }
    }
    if (!plume::resource_exists(path)) {
        missing_textures_.insert(key);
        return nullptr;
    }
    plume::TextureRef tex = plume::Texture::load(path);
    texture_cache.set(key, tex ? plume::Variant(tex) : plume::Variant());
    return tex;
}

std::shared_ptr<const plume::Image> MarrowbyMapLibrary::layer_image(
    const std::string& map_id, const std::string& room_id, const std::string& layer,
    std::unordered_map<std::string, std::shared_ptr<const plume::Image>>& cache) {
    const std::string key = map_id + "/" + room_id;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    plume::TextureRef tex = get_room_texture(map_id, room_id, layer);
    if (!tex) return nullptr;
    // The texture's own pixels, shared rather than copied: textures never change once loaded.
    std::shared_ptr<const plume::Image> image(tex, &tex->image());
    cache.emplace(key, image);
    return image;
}

std::shared_ptr<const plume::Image> MarrowbyMapLibrary::get_room_collision_image(const std::string& map_id,
                                                                                 const std::string& room_id) {
    return layer_image(map_id, room_id, "structures", collision_image_cache);
}

std::shared_ptr<const plume::Image> MarrowbyMapLibrary::get_room_collision_mask(const std::string& map_id,
                                                                                const std::string& room_id) {
    if (auto mask = layer_image(map_id, room_id, "collision", collision_mask_cache)) return mask;
    return get_room_collision_image(map_id, room_id);
}

double MarrowbyMapLibrary::sample_alpha(const plume::Image* image, plume::Vector2 world_pos,
                                        plume::Vector2 world_size) {
    if (image == nullptr || image->is_empty()) return 0.0;
    if (!(world_size.x > 0.0f) || !(world_size.y > 0.0f)) return 0.0;
    const int px = pixel_index(world_pos.x, world_size.x, image->width());
    const int py = pixel_index(world_pos.y, world_size.y, image->height());
    return image->pixel_ptr(px, py)[3] / 255.0;
}

double MarrowbyMapLibrary::structure_alpha_at(const std::string& map_id, const std::string& room_id,
                                              plume::Vector2 world_pos, plume::Vector2 world_size) {
    return sample_alpha(get_room_collision_image(map_id, room_id).get(), world_pos, world_size);
}

double MarrowbyMapLibrary::collision_alpha_at(const std::string& map_id, const std::string& room_id,
                                              plume::Vector2 world_pos, plume::Vector2 world_size) {
    return sample_alpha(get_room_collision_mask(map_id, room_id).get(), world_pos, world_size);
}

std::string MarrowbyMapLibrary::get_start_room(const std::string& map_id) {
    const plume::Dictionary map = get_map(map_id);
    const plume::Variant* start = map.find("start_room");
    if (start != nullptr && start->is_string()) return start->str();
    return "parking_lot";
}

plume::Vector2 MarrowbyMapLibrary::get_room_spawn(const std::string& map_id, const std::string& room_id) {
    const plume::Dictionary room = get_room(map_id, room_id);
    const plume::Variant* spawn = room.find("spawn");
    return spawn ? point_or(*spawn, DEFAULT_SPAWN) : DEFAULT_SPAWN;
}

plume::Array MarrowbyMapLibrary::get_room_enemy_spawns(const std::string& map_id, const std::string& room_id) {
    const plume::Dictionary room = get_room(map_id, room_id);
    plume::Array out;
    const plume::Variant* spawns = room.find("enemy_spawns");
    if (spawns == nullptr || !spawns->is_array()) return out;
    for (const plume::Variant& entry : spawns->arr()) {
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
