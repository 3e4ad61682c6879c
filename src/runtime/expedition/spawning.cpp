// One tagged threat placed in a room: the single spawn the content bosses summon through.
#include <string>

#include "game/map_library.hpp"
#include "runtime/expedition/runtime_expedition.hpp"

namespace marrowby {

int64_t RuntimeExpedition::expedition_spawn_enemy(const std::string& kind, const std::string& room_id,
                                                  plume::Vector2 point, const std::string& wave_tag) {
    const std::string room = room_id.empty() ? current_room : room_id;
    plume::Dictionary e = enemy_template(kind);
    e.set("room", room);
    const double radius = enemy_navigation_radius(e);

    // The origin means no point was given.
    plume::Vector2 wanted = point;
    if (point == plume::Vector2()) {
        if (room == current_room) {
            wanted = random_edge_position_for_radius(radius);
        } else {
            const plume::Array spawns = map_lib ? map_lib->get_room_enemy_spawns(selected_map, room) : plume::Array();
            if (!spawns.empty()) {
                wanted = spawns[static_cast<size_t>(rng.randi_range(0, int64_t(spawns.size()) - 1))].as_vector2();
            } else {
                const plume::Vector2 base =
                    map_lib ? map_lib->get_room_spawn(selected_map, room) : plume::Vector2(640, 430);
                wanted = base + plume::Vector2(float(rng.randf_range(150, 360)), float(rng.randf_range(-130, 130)));
            }
        }
    }
    e.set("pos", find_safe_room_position(room, wanted, radius));
    e.set("expedition", true);
    e.set("expedition_wave", wave_tag);
    e.set("ability_cd", rng.randf_range(3.8, 6.6));
    e.set("expedition_speed_mult", 1.0);

    enemies.append(e);
    discover_entity(kind);
    return e.get("uid", -1).as_int(-1);
}

}  // namespace marrowby
