#pragma once
// The runtime's vocabulary tables and colour palettes, as data. Every function builds a fresh
// container (rows deep-copied from a parsed-once master), so the state can own and extend its copy
// without touching anyone else's. Rows are in screen order.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "plume/math.hpp"
#include "plume/random.hpp"
#include "plume/variant.hpp"

namespace marrowby::tables {

// Officer progression limits.
inline constexpr int64_t MAX_EQUIPPED_SKILLS = 4;
inline constexpr int64_t OFFICER_CLASS_SLOTS = 4;
inline constexpr int64_t PRESTIGE_MAX = 5;
// Credits to rise from prestige level 0, 1, 2, 3 and 4 to the next.
inline constexpr std::array<int64_t, 5> PRESTIGE_COSTS = {5000, 12000, 25000, 45000, 70000};

// Where the built-in shop icons live inside the resources folder.
inline constexpr std::string_view SHOP_ICON_DIR = "assets/shop_icons_v2";

// Officers, depot and combos.
plume::Array skins();              // OfficerSkinDef: id, name, price, shirt, pants, accent, desc[, unlock]
plume::Array shop_items();         // ShopItemDef: id, name, category, price, desc
plume::Array weapon_combo_defs();  // WeaponComboDef: id, name, items, ranged_damage, desc
// BASE_SHOP_ICONS: item id -> icon path relative to the resources folder, 36 ids in order.
plume::Dictionary base_shop_icons();

// What a run can be.
plume::Array game_mode_defs();       // GameModeDef: id, name, desc, duration, endless, credit_mult
plume::Array map_defs();             // MapDef: id, name, desc
plume::Array difficulty_defs();      // DifficultyDef: 18 columns
plume::Array shift_start_options();  // start hours (int)

// How an officer grows.
plume::Array training_skill_defs();  // TrainingSkillDef: id, name, desc, base, max
plume::Array meta_defs();            // legacy permanent upgrades: key, name, desc, base, max
plume::Array upgrade_defs();         // UpgradeDef: key, name, desc, max

// Security database: 12 OFFICERS, 34 NPCS, 5 BOSSES, 13 OBJECTS.
plume::Array database_defs();  // DatabaseEntryDef: category, id, name, sprite, archetype[, variant], desc

// Palettes for generated looks: ordered lists of opaque plume::Color.
plume::Array npc_skin_palette();
plume::Array npc_shirt_palette();
plume::Array npc_pants_palette();
plume::Array npc_hair_palette();
plume::Array npc_shoe_palette();
plume::Array npc_dingy_shirt_palette();
plume::Array npc_dingy_pants_palette();
plume::Array zombie_skin_palette();
plume::Array zombie_clothes_palette();
plume::Array zombie_hair_palette();
plume::Array rat_color_palette();
plume::Array car_color_palette();
plume::Array alien_color_palette();

// Skin colour of a generated person: the first two tones weigh 2.5, every other 1.0. A roll uniform
// in [0, total] takes the first tone whose running sum reaches it (the last tone if none does);
// an empty palette gives "#f2d2b6" without drawing from rng.
plume::Color random_human_skin_color(const plume::Array& palette, plume::RandomNumberGenerator& rng);

namespace detail {
// Parses a JSON array of row objects embedded in the binary and retypes the named fields: integer
// columns to int, colour columns (hex text) to Color. A broken table logs one line and gives [].
plume::Array parse_rows(std::string_view table, std::string_view json, std::initializer_list<std::string_view> int_keys,
                        std::initializer_list<std::string_view> color_keys = {});
plume::Array palette(std::initializer_list<std::string_view> hexes);
}  // namespace detail

}  // namespace marrowby::tables
