#pragma once
// The content pack: three officers, three special items, three patrol maps, eight enemy kinds and
// their database entries, with the per-map pools, final bosses and shot intervals. The class has
// no state; its tables are constants and every getter hands out a deep copy, so a caller may edit
// what it gets without touching the tables. The client runtime and the server's authority world
// each hold an instance.
#include <cstdint>
#include <string>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyContentMegaPack {
public:
    plume::Array officer_definitions() const;
    plume::Array shop_definitions() const;
    plume::Array map_definitions() const;
    plume::Array database_entries() const;

    // Keyed by enemy kind; an empty record for a kind not in the pack.
    plume::Dictionary enemy_definition(const std::string& kind) const;
    bool is_content_enemy(const std::string& kind) const;
    // The row's name, or the kind itself spelt out in capitals ("ghost" -> "GHOST").
    std::string enemy_name(const std::string& kind) const;

    // The first row with that id, or an empty record.
    plume::Dictionary map_definition(const std::string& map_id) const;
    plume::Dictionary officer_definition(const std::string& officer_id) const;
    plume::Dictionary item_definition(const std::string& item_id) const;

    // The map's ordinary pool (a kind named twice is twice as likely); empty for other maps.
    plume::Array normal_enemy_pool(const std::string& map_id) const;
    // Empty for a map not in the pack.
    std::string final_boss(const std::string& map_id) const;
    // Seconds between two shots of a ranged kind in a boss phase (1 to 3).
    double projectile_interval(const std::string& kind, int64_t boss_phase = 1) const;
};

}  // namespace marrowby
