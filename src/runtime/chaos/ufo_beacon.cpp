// The UFO beacon: on patrol maps it locks on now and then and, part way through the abduction,
// moves the officer to another room of the map, onto a free spot near that room's spawn point.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map_library.hpp"
#include "plume/canvas.hpp"
#include "runtime/chaos/runtime_chaos.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

const Vector2 CENTRE_NOTICE(640, 160);
const Color BEACON_COLOUR = Color::from_hex("#91efca");

constexpr double ABDUCTION_SECONDS = 1.45;
// The officer is moved when the effect falls to this many seconds left.
constexpr double ABDUCTION_MOVE_AT = 0.72;
constexpr double MIN_WAIT_AFTER_BLOCKED = 8.0;
constexpr double ARRIVAL_DOOR_COOLDOWN = 0.9;

bool patrol_mode(const std::string& mode) {
    return mode == "standard" || mode == "endless" || mode == "unsecured" || mode == "postal";
}

}  // namespace

bool RuntimeChaos::can_ufo_beacon_relocate() {
    if (!has_special_equipment("ufo_beacon") || screen != "game" || !patrol_mode(selected_game_mode)) return false;
    return map_lib && map_lib->get_map(selected_map).get("rooms").dict().size() > 1;
}

void RuntimeChaos::update_ufo_beacon(double delta) {
    if (ufo_abduction_fx > 0.0) {
        const double before = ufo_abduction_fx;
        ufo_abduction_fx = std::max(0.0, ufo_abduction_fx - delta);
        // The chosen room holds even if the officer walked into it meanwhile.
        if (before > ABDUCTION_MOVE_AT && ufo_abduction_fx <= ABDUCTION_MOVE_AT && !ufo_abduction_moved) {
            ufo_abduction_moved = true;
            current_room = ufo_abduction_target_room;
            player_pos = find_safe_room_position(current_room, map_lib->get_room_spawn(selected_map, current_room),
                                                 player_radius);
            joystick_vector = Vector2();
            door_cooldown = ARRIVAL_DOOR_COOLDOWN;
            discover_room_objects(current_room);
            count_chaos_stat("ufo_abductions");
            add_floater("UFO RELOCATION // WRONG ROOM, SAME SHIFT", CENTRE_NOTICE, BEACON_COLOUR, 1.5, true);
        }
        if (ufo_abduction_fx <= 0.0) ufo_abduction_target_room.clear();
        return;
    }

    if (!can_ufo_beacon_relocate()) {
        ufo_cycle_timer = std::max(ufo_cycle_timer, MIN_WAIT_AFTER_BLOCKED);
        return;
    }
    ufo_cycle_timer -= delta;
    if (ufo_cycle_timer > 0.0) return;

    // Every other room counts, closed or locked alike.
    std::vector<std::string> targets;
    for (const plume::Variant& id : map_lib->get_map(selected_map).get("rooms").dict().keys())
        if (id.is_string() && id.str() != current_room) targets.push_back(id.str());
    if (targets.empty()) {
        ufo_cycle_timer = MIN_WAIT_AFTER_BLOCKED;
        return;
    }
    ufo_abduction_target_room =
        targets[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(targets.size()) - 1))];
    ufo_abduction_moved = false;
    ufo_abduction_fx = ABDUCTION_SECONDS;
    ufo_cycle_timer = rng.randf_range(38.0, 55.0);
    add_floater("UFO BEACON LOCKED // ABDUCTION IN PROGRESS", CENTRE_NOTICE, BEACON_COLOUR, 1.0, true);
    play_sfx("radio", -8.0);
}

void RuntimeChaos::draw_ufo_abduction_overlay() {
    if (!draw_canvas || !(ufo_abduction_fx > 0.0)) return;
    plume::Canvas& canvas = *draw_canvas;
    const double p = 1.0 - std::clamp(ufo_abduction_fx / ABDUCTION_SECONDS, 0.0, 1.0);
    const double s = std::sin(p * plume::PI);
    const float x = player_pos.x, y = player_pos.y;
    const float top_half = static_cast<float>(62.0 + 28.0 * s);
    const float bottom_half = static_cast<float>(155.0 + 60.0 * s);
    canvas.draw_colored_polygon({Vector2(x - top_half, y - 330), Vector2(x + top_half, y - 330),
                                 Vector2(x + bottom_half, y + 48), Vector2(x - bottom_half, y + 48)},
                                Color(0.48f, 1.0f, 0.82f, static_cast<float>(0.12 + 0.34 * s)));
    // 36 segments: one point more than that.
    canvas.draw_arc(player_pos, static_cast<float>(46.0 + 32.0 * s), 0.0f, static_cast<float>(plume::TAU), 37,
                    Color(0.65f, 1.0f, 0.86f, 0.72f), 4.0f);
    canvas.draw_rect(plume::Rect2(0, 0, 1280, 720), Color(0.58f, 1.0f, 0.82f, static_cast<float>(0.05 + 0.1 * s)));
}

}  // namespace marrowby
