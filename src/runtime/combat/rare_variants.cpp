// Rare variants: a small share of ordinary enemies arrive larger, tougher, faster and better paid.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

struct RareVariant {
    std::string_view id;
    std::string_view label;
    std::string_view tint;
    double hp, radius, damage, speed;
};

constexpr RareVariant RARE_VARIANTS[] = {
    {"elite", "ELITE", "#f0c85f", 1.9, 1.24, 1.27, 1.06},
    {"toxic", "TOXIC", "#8fdc78", 1.62, 1.15, 1.24, 1.1},
    {"frenzied", "FRENZIED", "#ef7b6b", 1.5, 1.11, 1.38, 1.22},
};

}  // namespace

plume::Dictionary RuntimeCombat::apply_rare_enemy_variant(plume::Dictionary record) {
    const std::string type = record.get("type", "").as_string();
    // No draw at all for bosses and the boss kinds, so their spawns leave the stream untouched.
    if (type == "property_manager_q" || type == "qs_assistant" || type == "supervisor" ||
        record.get("boss", false).as_bool())
        return record;
    const double chance = get_difficulty_def().get("rare_chance", 0.055).as_float(0.055);
    if (rng.randf() >= chance) return record;
    const RareVariant& v = RARE_VARIANTS[rng.randi_range(0, 2)];
    record["rare"] = true;
    record["rare_variant"] = std::string(v.id);
    record["rare_label"] = std::string(v.label);
    record["rare_tint"] = plume::Color::from_hex(v.tint);
    record["visual_scale"] = v.radius;
    record["radius"] = record.get("radius", 18.0).as_float(18.0) * v.radius;
    record["hp"] = record.get("hp", 0.0).as_float() * v.hp;
    record["damage"] = record.get("damage", 0.0).as_float() * v.damage;
    record["speed"] = record.get("speed", 0.0).as_float() * v.speed;
    record["max_hp"] = record.get("hp").as_float();
    const double xp = static_cast<double>(record.get("xp", 0).as_int());
    record["xp"] = std::max<int64_t>(2, static_cast<int64_t>(std::ceil(2.25 * xp)));
    return record;
}

}  // namespace marrowby
