#pragma once
// The chaos pack: three weapons, five special items, their database rows with five pickups', and
// the shift chew's seven effects. The class has no state; its tables are constants and every getter
// hands out a deep copy, so a caller may edit what it gets without touching the tables.
#include <string>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyChaosContent {
public:
    // Table order throughout: the runtime appends the rows in this order at boot.
    plume::Array shop_items() const;
    plume::Array database_entries() const;
    plume::Array chew_effects() const;
    // The first effect with that id, or an empty record.
    plume::Dictionary chew_effect(const std::string& effect_id) const;

    // The map row the pack brings for its expedition map.
    static plume::Dictionary archive_map_row();
};

}  // namespace marrowby
