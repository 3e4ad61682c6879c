// Room colliders and collision resolution: whether a body of some radius fits at a point of a room,
// moving a body with sliding, and finding free points near a wanted one.
#include "runtime/navigation/runtime_navigation.hpp"
#include "game/world_geometry.hpp"
#include "game/map_library.hpp"

namespace marrowby {

namespace geo = world_geometry;

// The radius that the room tests work with is what this conversion makes of the body's own.
// is_position_blocked_in_room and find_safe_room_position convert in the same way, so their limits
// agree.
double RuntimeNavigation::collision_test_radius(double radius) { return geo::test_radius(radius); }

// Without a map library no point counts as being in an opening.
bool RuntimeNavigation::is_point_in_door_opening(plume::Vector2 pos, const std::string& room_id) {
    if (!map_lib) return false;
    return geo::room_geometry(*map_lib, selected_map, room_id)->in_door_opening(pos);
}

double RuntimeNavigation::collider_visual_inset(plume::Dictionary collider) { return geo::visual_inset(collider); }

plume::Rect2 RuntimeNavigation::effective_rect_collider(plume::Dictionary collider) {
    return geo::effective_rect(collider);
}

bool RuntimeNavigation::collider_blocks_point(plume::Dictionary collider, plume::Vector2 pos, double radius) {
    return geo::collider_blocks(collider, pos, radius);
}

plume::Array RuntimeNavigation::get_room_colliders(const std::string& room_id) {
    if (!map_lib) return {};
    return geo::room_colliders(map_lib->get_room(selected_map, room_id));
}

// Runs the plain number checks first and the room geometry last. Callers pass the body's own
// radius, because the conversion to the test radius happens here; a radius converted beforehand
// would be converted twice.
bool RuntimeNavigation::is_position_blocked_in_room(plume::Vector2 pos, double radius, const std::string& room_id) {
    const double t = geo::test_radius(radius);
    const plume::Rect2& field = GAME_RECT;
    const double x = pos.x, y = pos.y;
    // The whole body has to lie inside the field, and touching the edge is allowed: with a left
    // edge at 0 and t of 10, x 10 passes and x 9.9 is blocked.
    if (x - t < field.position.x || x + t > double(field.position.x) + field.size.x) return true;
    if (y - t < field.position.y || y + t > double(field.position.y) + field.size.y) return true;
    // Comparisons with NaN are false, so the edge tests above let it through; x == x fails for NaN
    // alone.
    if (!(x == x) || !(y == y)) return true;  // NaN never fits anywhere

    // Parked cars only exist in the hotel job on its own map; skip the call everywhere else.
    if (selected_game_mode == "unarmed" && selected_map == "grand_hotel" && hotel_dynamic_car_blocks(pos, t, room_id))
        return true;

    const plume::Rect2 body = geo::body_square(pos, t);
    for (const plume::Variant& wall : mime_walls) {
        if (!wall.is_dictionary()) continue;
        const plume::Dictionary& w = wall.dict();
        const plume::Variant* room = w.find("room");
        // The list holds walls of several rooms, so a record without a room text, or with another
        // room's, is passed over.
        if (room == nullptr || !room->is_string() || room->str() != room_id) continue;
        const plume::Vector2 size = w.get("size", plume::Vector2(22, 148)).as_vector2(plume::Vector2(22, 148));
        const plume::Vector2 centre = w.get("pos", plume::Vector2()).as_vector2();
        // The stored position is the wall's centre, so half the size is taken off to reach its
        // corner. A default wall at (300, 300) covers x 289 to 311 and y 226 to 374.
        if (plume::Rect2(centre - size * 0.5f, size).intersects(body)) return true;
    }

    // With no map library, the field edges, parked cars and mime walls are all that can block.
    if (!map_lib) return false;
    return geo::room_geometry(*map_lib, selected_map, room_id)->blocks(pos, t);
}

// Judges by current_room; for a body in another room, call the variant that takes a room.
bool RuntimeNavigation::is_position_blocked(plume::Vector2 pos, double radius) {
    return is_position_blocked_in_room(pos, radius, current_room);
}

// Each point that the slide tries goes through the same blocked test as standing still, so a
// moving body obeys the same edges, cars and mime walls.
plume::Vector2 RuntimeNavigation::resolve_map_collision(plume::Vector2 old_pos, plume::Vector2 desired, double radius) {
    return geo::slide_move(old_pos, desired, [&](plume::Vector2 p) { return is_position_blocked(p, radius); });
}

// Preferred points win in the order given, then come rings of 22 to 84 around the origin. When
// nothing is free the origin itself is returned, so the result may still be blocked.
plume::Vector2 RuntimeNavigation::find_nearby_open_position(plume::Vector2 origin, double radius,
                                                            plume::Array preferred) {
    for (const plume::Variant& entry : preferred) {
        if (entry.is_vector2() && !is_position_blocked(entry.as_vector2(), radius)) return entry.as_vector2();
    }
    static constexpr double kRings[] = {22, 34, 48, 64, 84};
    geo::OpenPositionSearch search;
    // The origin is not tried first here, unlike in find_safe_room_position, which leaves this
    // setting at its default.
    search.origin_first = false;
    search.rings = kRings;
    const auto open =
        geo::find_open_position(origin, search, [&](plume::Vector2 p) { return is_position_blocked(p, radius); });
    return open.value_or(origin);
}

// Takes the room from the caller, so it can place a body in a room the officer is not in, as door
// transfers do.
plume::Vector2 RuntimeNavigation::find_safe_room_position(const std::string& room_id, plume::Vector2 base,
                                                          double radius) {
    const double t = geo::test_radius(radius);
    const double left = GAME_RECT.position.x, top = GAME_RECT.position.y;
    const double right = left + GAME_RECT.size.x, bottom = top + GAME_RECT.size.y;
    static constexpr double kRings[] = {12, 20, 30, 42, 56, 72, 92, 116, 144, 176, 212, 252};
    geo::OpenPositionSearch search;
    search.rings = kRings;
    // The far rings are longer, so they get more points.
    search.wide_ring_beyond = 72;
    search.wide_ring_directions = 24;
    // A point in this box lies at least t + 1 from each field edge, so the edge tests cannot
    // reject it. The grid starts one unit further in.
    search.box = geo::SearchBox{left + t + 1, right - t - 1, top + t + 1, bottom - t - 1};
    search.grid = geo::SearchGrid{{left + t + 2, right - t - 2, top + t + 2, bottom - t - 2}, 32};
    const auto open = geo::find_open_position(
        base, search, [&](plume::Vector2 p) { return is_position_blocked_in_room(p, radius, room_id); });
    // Nothing free anywhere: the base in the box, blocked as it is.
    return open.value_or(search.box->clamp(base.x, base.y));
}

}  // namespace marrowby
