// Room colliders and collision resolution: whether a body of some radius fits at a point of a room,
// moving a body with sliding, and finding free points near a wanted one.
#include <cmath>

#include "runtime/navigation/runtime_navigation.hpp"
#include "game/world_geometry.hpp"
#include "game/map_library.hpp"

namespace marrowby {

namespace geo = world_geometry;

double RuntimeNavigation::collision_test_radius(double radius) {
    return geo::test_radius(radius);
}

bool RuntimeNavigation::is_point_in_door_opening(plume::Vector2 pos, const std::string& room_id) {
    if (!map_lib) return false;
    return geo::room_geometry(*map_lib, selected_map, room_id)->in_door_opening(pos);
}

double RuntimeNavigation::collider_visual_inset(plume::Dictionary collider) {
    return geo::visual_inset(collider);
}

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

bool RuntimeNavigation::is_position_blocked_in_room(plume::Vector2 pos, double radius, const std::string& room_id) {
    const double t = geo::test_radius(radius);
    const plume::Rect2& field = GAME_RECT;
    const double x = pos.x, y = pos.y;
    if (x - t < field.position.x || x + t > double(field.position.x) + field.size.x) return true;
    if (y - t < field.position.y || y + t > double(field.position.y) + field.size.y) return true;
    if (!(x == x) || !(y == y)) return true;  // NaN never fits anywhere

    // Parked cars only exist in the hotel job on its own map; skip the call everywhere else.
    if (selected_game_mode == "unarmed" && selected_map == "grand_hotel" &&
        hotel_dynamic_car_blocks(pos, t, room_id))
        return true;

    const plume::Rect2 body = geo::body_square(pos, t);
    for (const plume::Variant& wall : mime_walls) {
        if (!wall.is_dictionary()) continue;
        const plume::Dictionary& w = wall.dict();
        const plume::Variant* room = w.find("room");
        if (room == nullptr || !room->is_string() || room->str() != room_id) continue;
        const plume::Vector2 size = w.get("size", plume::Vector2(22, 148)).as_vector2(plume::Vector2(22, 148));
        const plume::Vector2 centre = w.get("pos", plume::Vector2()).as_vector2();
        if (plume::Rect2(centre - size * 0.5f, size).intersects(body)) return true;
    }

    if (!map_lib) return false;
    return geo::room_geometry(*map_lib, selected_map, room_id)->blocks(pos, t);
}

bool RuntimeNavigation::is_position_blocked(plume::Vector2 pos, double radius) {
    return is_position_blocked_in_room(pos, radius, current_room);
}

plume::Vector2 RuntimeNavigation::resolve_map_collision(plume::Vector2 old_pos, plume::Vector2 desired, double radius) {
    const plume::Vector2 move = desired - old_pos;
    if (!(move.length_squared() > 0.0001f) || !move.is_finite()) return old_pos;
    // However long the move, the play field's edge ends it within a few hundred sub-steps.
    const double count = std::ceil(double(move.length()) / 5.0);
    const int64_t steps = count < 1e15 ? std::max<int64_t>(1, static_cast<int64_t>(count)) : int64_t(1e15);
    const plume::Vector2 d = move / static_cast<float>(steps);
    plume::Vector2 p = old_pos;
    for (int64_t i = 0; i < steps; ++i) {
        if (!is_position_blocked(p + d, radius)) {
            p += d;
            continue;
        }
        bool moved = false;
        auto try_x = [&] {
            if (std::fabs(d.x) <= 0.0001f) return;
            const plume::Vector2 c(p.x + d.x, p.y);
            if (!is_position_blocked(c, radius)) {
                p = c;
                moved = true;
            }
        };
        auto try_y = [&] {
            if (std::fabs(d.y) <= 0.0001f) return;
            const plume::Vector2 c(p.x, p.y + d.y);
            if (!is_position_blocked(c, radius)) {
                p = c;
                moved = true;
            }
        };
        if (std::fabs(d.x) >= std::fabs(d.y)) {
            try_x();
            try_y();
        } else {
            try_y();
            try_x();
        }
        if (!moved) break;
    }
    return p;
}

plume::Vector2 RuntimeNavigation::find_nearby_open_position(plume::Vector2 origin, double radius,
                                                            plume::Array preferred) {
    for (const plume::Variant& entry : preferred) {
        if (entry.is_vector2() && !is_position_blocked(entry.as_vector2(), radius)) return entry.as_vector2();
    }
    static constexpr double kRings[] = {22, 34, 48, 64, 84};
    for (double ring : kRings) {
        for (int i = 0; i < 16; ++i) {
            const double a = plume::TAU * i / 16.0;
            const plume::Vector2 c(origin.x + std::cos(a) * ring, origin.y + std::sin(a) * ring);
            if (!is_position_blocked(c, radius)) return c;
        }
    }
    return origin;
}

plume::Vector2 RuntimeNavigation::find_safe_room_position(const std::string& room_id, plume::Vector2 base,
                                                          double radius) {
    const double t = geo::test_radius(radius);
    const double left = GAME_RECT.position.x, top = GAME_RECT.position.y;
    const double right = left + GAME_RECT.size.x, bottom = top + GAME_RECT.size.y;
    const double lo_x = left + t + 1, hi_x = right - t - 1, lo_y = top + t + 1, hi_y = bottom - t - 1;
    auto clamp_box = [&](double x, double y) {
        // Written out so that a NaN lands on the box edge instead of staying NaN.
        x = x > lo_x ? (x < hi_x ? x : hi_x) : lo_x;
        y = y > lo_y ? (y < hi_y ? y : hi_y) : lo_y;
        return plume::Vector2(x, y);
    };
    const plume::Vector2 b = clamp_box(base.x, base.y);
    if (!is_position_blocked_in_room(b, radius, room_id)) return b;

    static constexpr double kRings[] = {12, 20, 30, 42, 56, 72, 92, 116, 144, 176, 212, 252};
    for (double ring : kRings) {
        const int count = ring <= 72 ? 16 : 24;
        for (int i = 0; i < count; ++i) {
            const double a = plume::TAU * i / count;
            const plume::Vector2 c = clamp_box(b.x + std::cos(a) * ring, b.y + std::sin(a) * ring);
            if (!is_position_blocked_in_room(c, radius, room_id)) return c;
        }
    }

    bool found = false;
    plume::Vector2 best = b;
    double best_d2 = 0.0;
    for (double y = top + t + 2; y <= bottom - t - 2; y += 32) {
        for (double x = left + t + 2; x <= right - t - 2; x += 32) {
            const plume::Vector2 c(x, y);
            if (is_position_blocked_in_room(c, radius, room_id)) continue;
            const double d2 = c.distance_squared_to(b);
            if (!found || d2 < best_d2) {
                found = true;
                best = c;
                best_d2 = d2;
            }
        }
    }
    return best;
}

}  // namespace marrowby
