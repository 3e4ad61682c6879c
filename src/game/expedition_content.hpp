#pragma once
// The expedition tables: the five maps, their threats and bosses, the database rows, the ordinary
// threat pools and objective lines by stage, the issued gear and accents, and the tomb's patrol
// boss rule. The client and the co-op server each hold one and read the same rows. The class has no
// state; every getter hands out a deep copy, so a caller may edit what it gets.
#include <cstdint>
#include <string>

#include "plume/math.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyExpeditionContent {
public:
    plume::Array map_definitions() const;
    plume::Array map_ids() const;
    bool is_expedition_map(const std::string& map_id) const;
    // An empty record for any other id.
    plume::Dictionary map_definition(const std::string& map_id) const;
    plume::Dictionary enemy_definition(const std::string& kind) const;
    bool is_expedition_enemy(const std::string& kind) const;
    // The row's name; any other kind in upper case with blanks for "_".
    std::string boss_name(const std::string& kind) const;
    // Which boss a patrol wave brings on an expedition map; "" lets the caller use its own.
    std::string patrol_boss_kind(const std::string& map_id, int64_t cycle, bool final_boss = false) const;
    // A kind listed twice is twice as likely; the caller draws one entry uniformly.
    plume::Array ordinary_enemy_pool(const std::string& map_id, int64_t stage) const;
    std::string objective_text(const std::string& map_id, int64_t stage,
                               const plume::Dictionary& state = plume::Dictionary()) const;
    std::string outfit_label(const std::string& map_id) const;
    plume::Color accent_color(const std::string& map_id) const;
    plume::Array database_entries() const;
};

}  // namespace marrowby
