// The route search between rooms of the selected map: which door of a room starts a shortest walk
// to another room. Task arrows and the story objective arrow both point at its answer.
#include <deque>
#include <string>
#include <unordered_map>

#include "game/map_library.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

// Breadth first over rooms in queue order and doors in list order, so among equal routes the one
// found first wins; each room is entered once, so a looped map ends the search too.
plume::Dictionary RuntimeServiceHotel::first_door_toward_room(const std::string& from_room,
                                                              const std::string& target_room) {
    if (!map_lib || from_room == target_room) return {};
    std::unordered_map<std::string, plume::Dictionary> first_door{{from_room, plume::Dictionary()}};
    std::deque<std::string> queue{from_room};
    while (!queue.empty()) {
        const std::string room = queue.front();
        queue.pop_front();
        const plume::DictionaryView record = map_lib->get_room(selected_map, room);
        for (const plume::VariantView entry : record.get("doors").arr()) {
            if (!entry.is_dictionary()) continue;
            const plume::DictionaryView door = entry.dict();
            if (door.get("access").is_string() && door.get("access").str() == "locked") continue;
            if (!door.get("to_room").is_string()) continue;
            const std::string next = door.get("to_room").str();
            if (next.empty() || first_door.count(next)) continue;
            plume::Dictionary route = room == from_room ? door.duplicate() : first_door[room];
            if (next == target_room) return route;
            first_door.emplace(next, std::move(route));
            queue.push_back(next);
        }
    }
    return {};
}

}  // namespace marrowby
