// Crates and incidents of every room of the selected map, rebuilt at run start and for each new
// backrooms room. Nothing here is random: places come from the map document.
#include "game/map_library.hpp"
#include "game/world_geometry.hpp"
#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

namespace {

// Rebuilds room_crates and room_incidents from the rooms of the selected map, giving every room id
// an array even when the room has no usable entries. Each record starts untouched, with zero
// progress, so calling either method again discards what the player has done. Both read through
// map_lib, which must be set first.
plume::DictionaryView map_rooms(const plume::DictionaryView& map) { return map.get("rooms").dict(); }

}  // namespace

void RuntimeAccordium::init_room_crates() {
    // Cleared before the shared-run return, so such a run does not keep crates from an earlier
    // one.
    room_crates = plume::Dictionary();
    // A shared run takes its crates from the server's world.
    if (mp_game_active) return;
    const plume::DictionaryView rooms = map_rooms(map_lib->get_map(selected_map));
    for (const auto& [room_id, room] : rooms) {
        plume::Array crates;
        if (room.is_dictionary()) {
            const plume::VariantView entries = room.dict().get("crates");
            if (entries.is_array()) {
                for (const plume::VariantView entry : entries.arr()) {
                    plume::Vector2 pos;
                    // A crate entry is itself the point, whereas an incident keeps its point under
                    // "pos". Unreadable entries leave no gap, so later crates move up an index
                    // compared with the map.
                    if (!world_geometry::point_from_value(entry, pos)) continue;
                    crates.push_back(plume::Dictionary{{"pos", pos}, {"opened", false}, {"progress", 0.0}});
                }
            }
        }
        room_crates.set(room_id.duplicate(), crates);
    }
}

void RuntimeAccordium::init_room_incidents() {
    // There is no shared-run exception here: incidents are read from the map in either mode.
    room_incidents = plume::Dictionary();
    const plume::DictionaryView rooms = map_rooms(map_lib->get_map(selected_map));
    for (const auto& [room_id, room] : rooms) {
        plume::Array incidents;
        if (room.is_dictionary()) {
            const plume::VariantView entries = room.dict().get("incidents");
            if (entries.is_array()) {
                for (const plume::VariantView entry : entries.arr()) {
                    if (!entry.is_dictionary()) continue;
                    plume::Vector2 pos;
                    if (!world_geometry::point_from_value(entry.dict().get("pos"), pos)) continue;
                    const plume::VariantView type = entry.dict().get("type");
                    incidents.push_back(
                        plume::Dictionary{{"pos", pos},
                                          {"type", type.is_string() ? type.str() : std::string("broken_light")},
                                          {"fixed", false},
                                          {"progress", 0.0}});
                }
            }
        }
        room_incidents.set(room_id.duplicate(), incidents);
    }
}

}  // namespace marrowby
