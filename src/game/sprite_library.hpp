#pragma once
// The store of humanoid part pictures and special sprites, and the archetype recipes that say which
// part each kind of person wears in each slot. Pictures load on first use from the resources folder
// (the resource-pack loader is asked for an override first) and stay cached; the recipes never
// change.
//
// Part and sprite ids reach file paths and some arrive from outside (looks inside server
// snapshots), so only ids made of letters, digits, "_" and "-" are looked up, and only the four
// facings; anything else finds no picture.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plume/lru_cache.hpp"
#include "plume/math.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"
#include "plume/variant_view.hpp"

namespace marrowby {

class ModularSpriteLibrary {
public:
    inline static const std::string BASE_PATH = "assets/sprites";
    inline static const std::string DEFAULT_ARCHETYPE = "company";
    static constexpr std::string_view DIRECTIONS[] = {"front", "back", "left", "right"};
    // The whole generated set (about 970 pictures) with room for a pack's extras.
    static constexpr size_t TEXTURE_CACHE_BOUND = 2048;
    static constexpr size_t RECOLOR_CACHE_BOUND = 256;

    // Asked first with the picture's resource path ("assets/sprites/humanoid/front/head_guard.png");
    // a null answer means "no override".
    using TextureOverride = std::function<plume::TextureRef(const std::string& res_path)>;

    ModularSpriteLibrary();
    explicit ModularSpriteLibrary(TextureOverride texture_override);
    // The resource-pack loader plugs in here; without one nothing is overridden.
    void set_texture_override(TextureOverride texture_override);

    // The recipe of the archetype; the `company` row for "" or an id the table lacks. A read-only
    // view of the row itself: take duplicate() to change a copy.
    plume::DictionaryView get_archetype(const std::string& archetype_id) const;
    bool has_archetype(const std::string& archetype_id) const;
    // Archetype ids in table order.
    std::vector<std::string> archetype_ids() const;

    // The picture, or null. The reference holds until the next look-up or pack change: copy it to
    // keep it. A hit touches no reference count, so a crowd's parts cost no shared writes.
    const plume::TextureRef& get_part(const std::string& part_id, const std::string& direction);
    const plume::TextureRef& get_special(const std::string& sprite_id);
    // The pictures of the archetype's own recipe facing `direction`, one per slot of `slots` (the
    // same list on every call), null where the recipe has no part or the part no picture: what
    // get_part gives for each. Worked out once per archetype and facing until the pictures change,
    // so a crowd of one kind looks its parts up once. Empty for an id the table lacks.
    const std::vector<plume::TextureRef>& recipe_pictures(const std::string& archetype_id, const std::string& direction,
                                                          const std::vector<plume::HashedKey>& slots);
    // A copy of the part recoloured toward `color`: outlines (luminance below 0.16) and clear
    // pixels keep theirs, the rest becomes color x clamp(0.38 + 0.9 luminance, 0.35, 1.18).
    plume::TextureRef get_recolored_part(const std::string& part_id, const std::string& direction, plume::Color color);

    // A picture found nowhere is remembered as missing (the active packs cannot change while the
    // library lives); a pack reload forgets those, so the new packs are asked again.
    void forget_missing();

    static bool is_valid_id(std::string_view id);
    static bool is_direction(std::string_view direction);
    static std::string part_path(const std::string& part_id, const std::string& direction);
    static std::string special_path(const std::string& sprite_id);

    size_t cached_textures() const { return textures_.size(); }

private:
    // Lookups answered lately, by folder and id, in front of the bounded cache: a figure asks for a
    // dozen parts every frame, and building the cache's key, hashing it and moving its entry to the
    // front cost more than drawing the part. Each holds what the cache answered, so it gives the same
    // picture; the cache still bounds what is loaded. A flat table probed in line, emptied when half
    // full, so it keeps at most RECENT_SLOTS / 2 more pictures alive.
    static constexpr size_t RECENT_SLOTS = 4096;
    static constexpr size_t RECENT_ID_CHARS = 46;
    struct Recent {
        uint64_t hash = 0;
        uint8_t folder = 0;
        uint8_t length = 0;  // 0: empty
        char id[RECENT_ID_CHARS];
        plume::TextureRef texture;
    };

    plume::TextureRef lookup(std::string_view folder, const std::string& id, bool special);
    const plume::TextureRef& lookup_recent(size_t folder, const std::string& id);
    void forget_recent();

    std::shared_ptr<const plume::Dictionary> archetypes_;
    plume::Dictionary default_row_;
    TextureOverride texture_override_;
    plume::StringLruCache<plume::TextureRef> textures_{TEXTURE_CACHE_BOUND};
    plume::StringLruCache<plume::TextureRef> recolored_{RECOLOR_CACHE_BOUND};
    std::string key_;           // scratch for cache keys, so a cached lookup allocates nothing
    plume::TextureRef answer_;  // what a look-up kept in no recent slot answered
    std::unique_ptr<std::array<Recent, RECENT_SLOTS>> recent_;  // made on the first lookup: a server never draws
    size_t recent_count_ = 0;
    // recipe_pictures by archetype id, then facing; only the table's archetypes, so it stays small.
    std::unordered_map<std::string, std::array<std::vector<plume::TextureRef>, std::size(DIRECTIONS)>> recipe_pictures_;
};

}  // namespace marrowby
