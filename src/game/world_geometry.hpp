#pragma once
// The geometry rules of room records shared by the collision and navigation operations: plain
// functions over the records, so the hot loops read a room once and call no virtual per collider.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plume/image.hpp"
#include "plume/math.hpp"
#include "plume/variant.hpp"
#include "plume/variant_view.hpp"

namespace marrowby {
class MarrowbyMapLibrary;
}

namespace marrowby::world_geometry {

// t = max(1, r - min(0.85, 0.05 r)).
double test_radius(double radius);
// The axis-aligned square of side 2t centred on pos.
plume::Rect2 body_square(plume::Vector2 pos, double t);
// 0, 3 or 4 by the collider's lower-cased "name".
double visual_inset(const plume::Dictionary& collider);
// "rect" shrunk by the inset when both sides exceed twice the inset plus 2.
plume::Rect2 effective_rect(const plume::Dictionary& collider);
bool collider_blocks(const plume::Dictionary& collider, plume::Vector2 pos, double radius);
// The room's "colliders" when it has any, else its "collisions" wrapped as rectangles named "legacy".
plume::Array room_colliders(const plume::Dictionary& room);
// The same over a read-only record: the answer is a copy the caller owns.
plume::Array room_colliders(const plume::DictionaryView& room);

// A room's static geometry read once into plain structs: the answers are those of the record
// functions above, without a record lookup per collider. Kept in the map library's derived slot of
// the room: room records never change once loaded, so it is built once per room.
struct RoomGeometry {
    enum class Mode { Manual, Shapes, StructureAlpha, CollisionMask };
    struct Shape {
        enum class Kind { Rect, Circle, Polygon } kind = Kind::Rect;
        plume::Rect2 rect;               // effective rectangle
        double cx = 0, cy = 0, r = 0;    // circle
        std::vector<double> points;      // polygon, x y pairs
        // Circle and polygon bounds: a body farther than its radius outside them cannot touch.
        double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    };

    Mode mode = Mode::Manual;
    std::vector<plume::Rect2> door_openings;  // door rects grown by 7
    // "shapes_v2": colliders or wrapped legacy rects; the rectangles apart, as the cheapest test.
    std::vector<plume::Rect2> shape_rects;
    std::vector<Shape> shapes;                // circles and polygons
    std::vector<plume::Rect2> collisions;     // "manual": the "collisions" rectangles
    std::shared_ptr<const plume::Image> image;  // alpha modes

    bool in_door_opening(plume::Vector2 pos) const;
    // The room's own geometry at pos for test radius t (bounds and moving obstacles excluded).
    bool blocks(plume::Vector2 pos, double t) const;
};

// The room's geometry, never null (a missing room has none that blocks); the reference holds until
// the library's next derived lookup.
const std::shared_ptr<const RoomGeometry>& room_geometry(MarrowbyMapLibrary& lib, const std::string& map_id,
                                                         const std::string& room_id);

}  // namespace marrowby::world_geometry
