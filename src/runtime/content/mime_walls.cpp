// Mime walls: short-lived obstacles raised across a mime's line of approach. The room collision
// reads them, so they stop every body of their room until they fade.
#include <algorithm>
#include <cmath>

#include "plume/canvas.hpp"
#include "runtime/content/runtime_content.hpp"

namespace marrowby {

namespace {

constexpr double WALL_LIFE = 4.6;
constexpr double SHORT_OF_TARGET = 82.0;
constexpr double EDGE_MARGIN = 90.0;
constexpr double WALL_THICKNESS = 22.0;
constexpr double WALL_LENGTH = 148.0;
// How far a wall that would cover the officer is moved back towards the mime per try.
constexpr double BACK_OFF_STEP = 4.0;

plume::Vector2 clamped_inside_field(plume::Vector2 p, const plume::Rect2& field) {
    const double x0 = field.position.x + EDGE_MARGIN, x1 = double(field.position.x) + field.size.x - EDGE_MARGIN;
    const double y0 = field.position.y + EDGE_MARGIN, y1 = double(field.position.y) + field.size.y - EDGE_MARGIN;
    return {float(std::clamp(double(p.x), x0, x1)), float(std::clamp(double(p.y), y0, y1))};
}

plume::Rect2 wall_rect(plume::Vector2 centre, plume::Vector2 size) { return plume::Rect2(centre - size * 0.5f, size); }

}  // namespace

void RuntimeContent::spawn_mime_wall(plume::Dictionary enemy, plume::Vector2 target) {
    const plume::Vector2 mime = enemy.get("pos", plume::Vector2()).as_vector2();
    const std::string room = enemy.get("room", current_room).as_string();
    const double distance = mime.distance_to(target);
    plume::Vector2 dir(1, 0);
    if (distance >= 0.01) dir = (target - mime) / float(distance);
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y)) return;

    const bool across_x = std::abs(dir.x) >= std::abs(dir.y);
    const plume::Vector2 size =
        across_x ? plume::Vector2(WALL_THICKNESS, WALL_LENGTH) : plume::Vector2(WALL_LENGTH, WALL_THICKNESS);
    const plume::Vector2 wanted = target - dir * float(SHORT_OF_TARGET);
    plume::Vector2 centre = clamped_inside_field(wanted, GAME_RECT);

    // The edge clamp can pull the wall onto the officer, who could not step out of it until it
    // fades: back it off along the mime's line until the officer is clear, or raise none.
    if (room == current_room) {
        const double t = collision_test_radius(player_radius);
        const plume::Rect2 officer(player_pos - plume::Vector2(float(t), float(t)),
                                   plume::Vector2(float(2 * t), float(2 * t)));
        const double reach = std::max(0.0, distance - SHORT_OF_TARGET) + WALL_LENGTH;
        bool clear = !wall_rect(centre, size).intersects(officer);
        for (double back = BACK_OFF_STEP; !clear && back <= reach; back += BACK_OFF_STEP) {
            centre = clamped_inside_field(wanted - dir * float(back), GAME_RECT);
            clear = !wall_rect(centre, size).intersects(officer);
        }
        if (!clear) return;
    }

    mime_walls.append(plume::Dictionary{
        {"room", room}, {"pos", centre}, {"size", size}, {"life", WALL_LIFE}, {"max_life", WALL_LIFE}});
    add_floater("MIME WALL // TEMPORARY OBSTRUCTION", plume::Vector2(640, 190), plume::Color::from_hex("#d8d8e2"), 0.85,
                true);
}

void RuntimeContent::update_mime_walls(double delta) {
    for (int64_t i = static_cast<int64_t>(mime_walls.size()) - 1; i >= 0; --i) {
        const plume::Variant& slot = mime_walls[static_cast<size_t>(i)];
        if (!slot.is_dictionary()) {
            mime_walls.remove_at(static_cast<size_t>(i));
            continue;
        }
        plume::Dictionary wall = slot.dict();
        const double life = wall.get("life", 0.0).as_float() - delta;
        // A NaN life must not keep a wall forever.
        if (!(life > 0.0)) {
            mime_walls.remove_at(static_cast<size_t>(i));
            continue;
        }
        wall.set("life", life);
    }
}

void RuntimeContent::draw_mime_walls() {
    if (draw_canvas == nullptr) return;
    plume::Canvas& canvas = *draw_canvas;
    for (const plume::Variant& slot : mime_walls) {
        if (!slot.is_dictionary()) continue;
        const plume::Dictionary& wall = slot.dict();
        if (wall.get("room", "").as_string() != current_room) continue;
        const double max_life = std::max(0.01, wall.get("max_life", WALL_LIFE).as_float());
        const float r = float(std::clamp(wall.get("life", 0.0).as_float() / max_life, 0.0, 1.0));
        const plume::Vector2 size = wall.get("size", plume::Vector2(WALL_THICKNESS, WALL_LENGTH))
                                        .as_vector2(plume::Vector2(WALL_THICKNESS, WALL_LENGTH));
        const plume::Rect2 rect = wall_rect(wall.get("pos", plume::Vector2()).as_vector2(), size);
        canvas.draw_rect(rect, plume::Color(0.8, 0.82, 0.9, 0.12 * r), true);
        canvas.draw_rect(rect, plume::Color(0.9, 0.92, 1.0, 0.62 * r), false, 3.0f);
        // Three stripes across the long side at its quarters.
        const bool tall = size.y >= size.x;
        const plume::Color stripe(0.9, 0.9, 1.0, 0.28 * r);
        for (float q : {0.25f, 0.5f, 0.75f}) {
            if (tall) {
                const float y = rect.position.y + rect.size.y * q;
                canvas.draw_line({rect.position.x, y}, {rect.position.x + rect.size.x, y}, stripe, 2.0f);
            } else {
                const float x = rect.position.x + rect.size.x * q;
                canvas.draw_line({x, rect.position.y}, {x, rect.position.y + rect.size.y}, stripe, 2.0f);
            }
        }
    }
}

}  // namespace marrowby
