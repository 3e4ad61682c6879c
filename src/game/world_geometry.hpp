#pragma once
// The geometry rules of room records shared by the collision and navigation operations: plain
// functions over the records, so the hot loops read a room once and call no virtual per collider.
// Also the one movement core: the slide and the free-point search every mover uses, in the shift
// and in the menu room alike, each with its own blocking test.
#include <limits>
#include <memory>
#include <optional>
#include <span>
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

// A point stored as a Vector2 or as a list starting with two numbers (map files hold lists);
// false, leaving `out` as it was, for anything else.
bool point_from_value(const plume::Variant& value, plume::Vector2& out);
bool point_from_value(const plume::VariantView& value, plume::Vector2& out);

// t = max(1, r - min(0.85, 0.05 r)).
double test_radius(double radius);
// The axis-aligned square of side 2t centred on pos.
plume::Rect2 body_square(plume::Vector2 pos, double t);
// 0, 3 or 4 by the collider's lower-cased "name".
double visual_inset(const plume::Dictionary& collider);
// "rect" shrunk by the inset when both sides exceed twice the inset plus 2.
plume::Rect2 effective_rect(const plume::Dictionary& collider);
bool collider_blocks(const plume::Dictionary& collider, plume::Vector2 pos, double radius);
// The same read through a view (a map's own record, copied for nobody).
bool collider_blocks(const plume::DictionaryView& collider, plume::Vector2 pos, double radius);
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
        plume::Rect2 rect;             // effective rectangle
        double cx = 0, cy = 0, r = 0;  // circle
        std::vector<double> points;    // polygon, x y pairs
        // Circle and polygon bounds: a body farther than its radius outside them cannot touch.
        double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    };

    Mode mode = Mode::Manual;
    // The room had no record (an unknown map): nothing of it blocks.
    bool empty_record = false;
    std::vector<plume::Rect2> door_openings;  // door rects grown by 7
    // "shapes_v2": colliders or wrapped legacy rects; the rectangles apart, as the cheapest test.
    std::vector<plume::Rect2> shape_rects;
    std::vector<Shape> shapes;                  // circles and polygons
    std::vector<plume::Rect2> collisions;       // "manual": the "collisions" rectangles
    std::shared_ptr<const plume::Image> image;  // alpha modes

    bool in_door_opening(plume::Vector2 pos) const;
    // The room's own geometry at pos for test radius t (bounds and moving obstacles excluded).
    bool blocks(plume::Vector2 pos, double t) const;
};

// A borrowed blocking test, "is a body at this point blocked?". The slide asks it up to three times
// per sub-step, so it is a plain call through a pointer, with nothing to allocate.
class BlockedTest {
public:
    template <class F>
    BlockedTest(const F& test)  // NOLINT: taking any callable is the point
        : ctx_(&test), call_([](const void* ctx, plume::Vector2 p) { return (*static_cast<const F*>(ctx))(p); }) {}
    bool operator()(plume::Vector2 pos) const { return call_(ctx_, pos); }

private:
    const void* ctx_;
    bool (*call_)(const void*, plume::Vector2);
};

// Whether a body of test radius t at pos pokes out of the field; a non-finite point never fits.
bool leaves_field(plume::Vector2 pos, double t, const plume::Rect2& field);

// Longest sub-step of a slide: no body passes a gap its test does not find free.
constexpr double SLIDE_SUB_STEP = 5.0;

// How a slide takes its sub-steps. The client's movers slide along the larger axis first and stop
// at the first sub-step that moves on neither axis; the co-op server always tries x, then y, and
// keeps trying the remaining sub-steps.
struct SlideRules {
    double sub_step = SLIDE_SUB_STEP;
    bool larger_axis_first = true;
    bool stop_when_stuck = true;
};

// Where a body moving from `from` toward `to` ends up: equal sub-steps of at most `sub_step`, each
// taken whole when free, else slid along one axis, then from there along the other (the rules say
// which first and whether a stuck sub-step ends the move). A non-finite or negligible move leaves
// the body at `from`. The test must block outside some field, which is what bounds the walk.
plume::Vector2 slide_move(plume::Vector2 from, plume::Vector2 to, BlockedTest blocked, const SlideRules& rules);
inline plume::Vector2 slide_move(plume::Vector2 from, plume::Vector2 to, BlockedTest blocked,
                                 double sub_step = SLIDE_SUB_STEP) {
    return slide_move(from, to, blocked, SlideRules{sub_step, true, true});
}

// A box candidates are clamped into; a NaN coordinate lands on the box's low edge.
struct SearchBox {
    double min_x, max_x, min_y, max_y;
    plume::Vector2 clamp(double x, double y) const;
};

// A grid scanned row by row from the top left, every `step` units inside its box.
struct SearchGrid {
    SearchBox box;
    double step;
};

// Where a free point is looked for around a wanted one, the first free candidate winning: the
// wanted point itself, then rings of points (angle 0 toward +x, growing toward +y), then the free
// grid point nearest the wanted one (the first in scan order on a tie).
struct OpenPositionSearch {
    bool origin_first = true;
    std::span<const double> rings;
    int ring_directions = 16;
    // Rings wider than this are tried at `wide_ring_directions` angles.
    double wide_ring_beyond = std::numeric_limits<double>::infinity();
    int wide_ring_directions = 16;
    // When set, the wanted point and every candidate are clamped into it before the test.
    std::optional<SearchBox> box;
    std::optional<SearchGrid> grid;
};

// The free point the search finds around origin (clamped when the search has a box), or nothing.
std::optional<plume::Vector2> find_open_position(plume::Vector2 origin, const OpenPositionSearch& search,
                                                 BlockedTest blocked);

// Which of a room's records block. The client follows the room's "collision_mode"; the co-op
// server reads the collider records whatever the mode (the older "collisions" only when the room
// has no colliders), each rectangle grown by the radius.
enum class ColliderSource { ByMode, ColliderRecords };

// The room's geometry, never null (a missing room has none that blocks); the reference holds until
// the library's next derived lookup.
const std::shared_ptr<const RoomGeometry>& room_geometry(MarrowbyMapLibrary& lib, const std::string& map_id,
                                                         const std::string& room_id,
                                                         ColliderSource source = ColliderSource::ByMode);

}  // namespace marrowby::world_geometry
