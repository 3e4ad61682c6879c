/*
 * Decides whether a body at a point is blocked by a room's records, and moves bodies or finds them
 * free points under such a test. Collider records, held as dictionaries or as views, go through
 * the same templates into Shape values. room_geometry compiles a room on first request and keeps
 * the result in the library's slot, after which RoomGeometry::blocks works on plain structs and,
 * in the alpha modes, an image. slide_move and find_open_position know nothing of rooms: they only
 * ask the BlockedTest they are given.
 */
#include "game/world_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/map_library.hpp"

namespace marrowby::world_geometry {

namespace {

struct P {
    double x, y;
};

// A list of at least two numbers as a point (a Variant or a view of one).
template <class Value>
bool read_point(const Value& v, P& out) {
    // The size is checked before the elements are read, and further elements are ignored: [10, 20,
    // 5] reads as (10, 20).
    if (!v.is_array() || v.arr().size() < 2) return false;
    out = {v.arr()[0].as_float(), v.arr()[1].as_float()};
    return true;
}

// A collider's value under key, null when absent: colliders are read as records or as views.
const plume::Variant& field(const plume::Dictionary& record, const char* key) { return record.get(key); }
// This overload returns a temporary where the one above returns a reference. Callers bind either
// with const auto&, which extends the temporary's life to the end of their scope.
plume::VariantView field(const plume::DictionaryView& record, const char* key) { return record.get(key); }

template <class Record>
double inset_of(const Record& collider) {
    const auto& name_value = field(collider, "name");
    if (!name_value.is_string()) return 0.0;
    std::string name = name_value.str();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string_view n(name);
    // Walls are matched by prefix and before the furniture words, so "left_wall_bookcase" keeps
    // its full rectangle instead of losing 3 units a side.
    for (std::string_view wall : {"top_wall", "bottom_wall", "left_wall", "right_wall"})
        if (n.substr(0, wall.size()) == wall) return 0.0;
    // These words count anywhere in the name: "Old_Cooler_2" gives 3. The pool edge below must
    // match whole, so "pool_edge_2" gives 0.
    for (std::string_view word : {"cooler", "bookcase", "bookshelf", "liquor_shelf"})
        if (n.find(word) != std::string_view::npos) return 3.0;
    if (n == "pool_edge") return 4.0;
    return 0.0;
}

template <class Record>
plume::Rect2 effective_rect_of(const Record& collider) {
    const plume::Rect2 rect = MarrowbyMapLibrary::rect_from_value(field(collider, "rect"));
    const double inset = inset_of(collider);
    // Both sides must stay longer than 2 after the shrink, so a thin collider never vanishes or
    // turns inside out. With an inset of 3, a 20 x 10 rectangle becomes 14 x 4, while 20 x 8 is
    // left whole.
    if (inset > 0.0 && rect.size.x > 2 * inset + 2 && rect.size.y > 2 * inset + 2)
        return rect.grow(static_cast<float>(-inset));
    return rect;
}

// Projects p onto the line through a and b, holds the foot of it within the segment, and returns
// the squared distance. For a (0, 0), b (10, 0) and p (13, 4), u is 1.3, held to 1, and the answer
// is 9 + 16 = 25.
double segment_distance_sq(P p, P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double u = 0.0;
    // Two equal corners give a zero length; u then stays 0 and the distance is taken to that one
    // point, with no division by zero.
    if (len2 > 0.0) u = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    const double cx = a.x + u * dx - p.x, cy = a.y + u * dy - p.y;
    return cx * cx + cy * cy;
}

}  // namespace

bool point_from_value(const plume::Variant& value, plume::Vector2& out) {
    if (value.is_vector2()) {
        out = value.as_vector2();
        return true;
    }
    if (!value.is_array()) return false;
    const plume::Array& a = value.arr();
    if (a.size() < 2 || !a[0].is_number() || !a[1].is_number()) return false;
    out = plume::Vector2(float(a[0].as_float()), float(a[1].as_float()));
    return true;
}

bool point_from_value(const plume::VariantView& value, plume::Vector2& out) {
    if (value.is_vector2()) {
        out = value.as_vector2();
        return true;
    }
    if (!value.is_array()) return false;
    const plume::ArrayView a = value.arr();
    if (a.size() < 2 || !a.get(0).is_number() || !a.get(1).is_number()) return false;
    out = plume::Vector2(float(a.get(0).as_float()), float(a.get(1).as_float()));
    return true;
}

// Takes 5 percent off the radius, at most 0.85, and never answers less than 1: 10 gives 9.5, 20
// gives 19.15 and 1 stays 1. The cap takes over at a radius of 17.
double test_radius(double radius) { return std::max(1.0, radius - std::min(0.85, 0.05 * radius)); }

plume::Rect2 body_square(plume::Vector2 pos, double t) {
    const float side = static_cast<float>(2.0 * t);
    return plume::Rect2(plume::Vector2(static_cast<float>(pos.x - t), static_cast<float>(pos.y - t)),
                        plume::Vector2(side, side));
}

double visual_inset(const plume::Dictionary& collider) { return inset_of(collider); }

plume::Rect2 effective_rect(const plume::Dictionary& collider) { return effective_rect_of(collider); }

namespace {

using Shape = RoomGeometry::Shape;

// A collider record as a shape; false for one that can never block (a circle without a centre, a
// polygon of fewer than three corners).
template <class Record>
bool compile_shape(const Record& collider, Shape& out) {
    const auto& shape_value = field(collider, "shape");
    // A missing shape, or one that is not a string, means a rectangle. So does an unknown word,
    // which passes both tests below and reaches the last branch.
    const std::string_view shape =
        shape_value.is_string() ? std::string_view(shape_value.str()) : std::string_view("rect");
    if (shape == "circle") {
        P c;
        if (!read_point(field(collider, "center"), c)) return false;
        out.kind = Shape::Kind::Circle;
        out.cx = c.x;
        out.cy = c.y;
        out.r = field(collider, "radius").as_float(0.0);
        out.min_x = out.cx - out.r;
        out.max_x = out.cx + out.r;
        out.min_y = out.cy - out.r;
        out.max_y = out.cy + out.r;
        return true;
    }
    if (shape == "polygon") {
        const auto& points = field(collider, "points");
        if (!points.is_array()) return false;
        out.kind = Shape::Kind::Polygon;
        out.points.clear();
        for (const auto& v : points.arr()) {
            P q;
            // An unreadable corner is dropped and its neighbours are joined directly, so five
            // entries with two bad ones still make a triangle.
            if (!read_point(v, q)) continue;
            out.points.push_back(q.x);
            out.points.push_back(q.y);
        }
        // Six numbers are three corners. This must come before the bounds, which start from the
        // first corner.
        if (out.points.size() < 6) return false;
        out.min_x = out.max_x = out.points[0];
        out.min_y = out.max_y = out.points[1];
        for (size_t i = 0; i < out.points.size(); i += 2) {
            out.min_x = std::min(out.min_x, out.points[i]);
            out.max_x = std::max(out.max_x, out.points[i]);
            out.min_y = std::min(out.min_y, out.points[i + 1]);
            out.max_y = std::max(out.max_y, out.points[i + 1]);
        }
        return true;
    }
    // A rectangle is never refused, and its min and max fields stay 0, so they must not be used
    // for a bounds test.
    out.kind = Shape::Kind::Rect;
    out.rect = effective_rect_of(collider);
    return true;
}

// Outside the bounds by more than the radius on some axis: farther than the radius from the shape,
// and (the polygon being closed) not inside it either.
bool far_outside(const Shape& s, const P& p, double radius) {
    return p.x < s.min_x - radius || p.x > s.max_x + radius || p.y < s.min_y - radius || p.y > s.max_y + radius;
}

bool shape_blocks(const Shape& s, plume::Vector2 pos, double radius) {
    const P p{pos.x, pos.y};
    // Rectangles are left out because their bounds are not filled in. A negative radius is left
    // out because it would shrink the bounds and turn away points inside the shape: with bounds 0
    // to 10 and radius -5, x = 3 would count as far outside.
    if (s.kind != Shape::Kind::Rect && radius >= 0.0 && far_outside(s, p, radius)) return false;
    switch (s.kind) {
        case Shape::Kind::Circle: {
            const double dx = p.x - s.cx, dy = p.y - s.cy;
            // Touching counts as blocked: a circle of radius 20 stops a body of radius 9.5 at a
            // distance of exactly 29.5.
            return std::sqrt(dx * dx + dy * dy) <= s.r + radius;
        }
        case Shape::Kind::Polygon: {
            const size_t n = s.points.size() / 2;
            bool inside = false;
            double nearest = INFINITY;
            // j trails i by one corner and starts at the last, so the first pass takes the closing
            // edge from the last corner back to the first.
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                const P a{s.points[2 * j], s.points[2 * j + 1]}, b{s.points[2 * i], s.points[2 * i + 1]};
                // Even-odd test: each edge crossed to the right of p flips the answer. An edge
                // counts only when exactly one end lies above p.y, so a corner level with p is not
                // counted twice where the outline passes through it, and the division never meets
                // a horizontal edge.
                if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
                nearest = std::min(nearest, segment_distance_sq(p, a, b));
            }
            // A point on an edge is inside, whatever the radius.
            if (inside || nearest <= 1e-12) return true;
            // Both sides are squared: an edge 4 away blocks radius 5, as 16 <= 25. The sign is
            // checked first because -3 squared would otherwise act like a radius of 3.
            return radius >= 0.0 && nearest <= radius * radius;
        }
        case Shape::Kind::Rect: break;
    }
    // The grown rectangle has square corners, so it reaches farther diagonally than a round body
    // would. With radius 4, a point 3 right of and 3 below the bottom right corner is blocked,
    // though the corner is about 4.24 away.
    return s.rect.grow(static_cast<float>(radius)).has_point(pos);
}

}  // namespace

// Compiles the record again on every call, which suits single questions; repeated tests of a room
// go through RoomGeometry. A record that compile_shape refuses blocks nothing.
bool collider_blocks(const plume::Dictionary& collider, plume::Vector2 pos, double radius) {
    Shape shape;
    return compile_shape(collider, shape) && shape_blocks(shape, pos, radius);
}

bool collider_blocks(const plume::DictionaryView& collider, plume::Vector2 pos, double radius) {
    Shape shape;
    return compile_shape(collider, shape) && shape_blocks(shape, pos, radius);
}

plume::Array room_colliders(const plume::Dictionary& room) {
    const plume::Variant* colliders = room.find("colliders");
    if (colliders && colliders->is_array() && !colliders->arr().empty()) return colliders->arr();
    plume::Array out;
    const plume::Variant* collisions = room.find("collisions");
    if (collisions == nullptr || !collisions->is_array()) return out;
    for (const plume::Variant& r : collisions->arr()) {
        if (!r.is_array()) continue;
        // The name matches none of the inset rules, so these rectangles block at their full size.
        out.push_back(plume::Dictionary{{"name", "legacy"}, {"shape", "rect"}, {"rect", r}});
    }
    return out;
}

plume::Array room_colliders(const plume::DictionaryView& room) {
    const plume::VariantView colliders = room.get("colliders");
    if (colliders.is_array() && !colliders.arr().empty()) return colliders.arr().duplicate();
    plume::Array out;
    for (const plume::VariantView r : room.get("collisions").arr()) {
        if (!r.is_array()) continue;
        out.push_back(plume::Dictionary{{"name", "legacy"}, {"shape", "rect"}, {"rect", r.duplicate()}});
    }
    return out;
}

namespace {

std::shared_ptr<const RoomGeometry> compile_room(MarrowbyMapLibrary& lib, const std::string& map_id,
                                                 const std::string& room_id, const plume::DictionaryView& room,
                                                 ColliderSource source) {
    auto g = std::make_shared<RoomGeometry>();
    g->empty_record = room.size() == 0;
    const plume::VariantView mode_value = room.get("collision_mode");
    // ColliderRecords overrides whatever mode the room names. Otherwise a missing mode means
    // manual, and an unknown one ends up as Manual below.
    const std::string_view mode = source == ColliderSource::ColliderRecords ? std::string_view("shapes_v2")
                                  : mode_value.is_string()                  ? std::string_view(mode_value.str())
                                                                            : std::string_view("manual");
    g->mode = mode == "shapes_v2"         ? RoomGeometry::Mode::Shapes
              : mode == "structure_alpha" ? RoomGeometry::Mode::StructureAlpha
              : mode == "collision_mask"  ? RoomGeometry::Mode::CollisionMask
                                          : RoomGeometry::Mode::Manual;
    // Openings are gathered in every mode, but blocks() consults them only for shapes and alpha
    // images, not for manual rectangles.
    for (const plume::VariantView door : room.get("doors").arr()) {
        if (!door.is_dictionary()) continue;
        g->door_openings.push_back(MarrowbyMapLibrary::rect_from_value(door.dict().get("rect")).grow(7.0f));
    }
    switch (g->mode) {
        case RoomGeometry::Mode::Shapes:
            for (const plume::Variant& c : room_colliders(room)) {
                Shape shape;
                if (!c.is_dictionary() || !compile_shape(c.dict(), shape)) continue;
                // The rectangle was already shrunk by its inset in compile_shape, so blocks() has
                // only the test radius left to add.
                if (shape.kind == Shape::Kind::Rect) g->shape_rects.push_back(shape.rect);
                else g->shapes.push_back(std::move(shape));
            }
            break;
        case RoomGeometry::Mode::StructureAlpha: g->image = lib.get_room_collision_image(map_id, room_id); break;
        case RoomGeometry::Mode::CollisionMask: g->image = lib.get_room_collision_mask(map_id, room_id); break;
        case RoomGeometry::Mode::Manual:
            for (const plume::VariantView r : room.get("collisions").arr())
                g->collisions.push_back(MarrowbyMapLibrary::rect_from_value(r));
            break;
    }
    return g;
}

}  // namespace

bool RoomGeometry::in_door_opening(plume::Vector2 pos) const {
    for (const plume::Rect2& r : door_openings)
        if (r.has_point(pos)) return true;
    return false;
}

bool RoomGeometry::blocks(plume::Vector2 pos, double t) const {
    switch (mode) {
        case Mode::Shapes:
            // A centre inside a door opening frees the whole body, even where its sides overlap a
            // collider, so this must come before the shape tests.
            if (in_door_opening(pos)) return false;
            for (const plume::Rect2& r : shape_rects)
                if (r.grow(static_cast<float>(t)).has_point(pos)) return true;
            for (const Shape& s : shapes)
                if (shape_blocks(s, pos, t)) return true;
            return false;
        case Mode::StructureAlpha:
        case Mode::CollisionMask: {
            // With no image to sample, the room's own geometry blocks nothing.
            if (!image) return false;
            // The body is probed at its centre and at four points around it, 0.68 of the radius
            // away but at least 3 units: t = 9.5 gives 6.46, and t = 4 gives 3 rather than 2.72.
            const float s = static_cast<float>(std::max(3.0, 0.68 * t));
            const plume::Vector2 samples[5] = {pos, pos + plume::Vector2(s, 0), pos - plume::Vector2(s, 0),
                                               pos + plume::Vector2(0, s), pos - plume::Vector2(0, s)};
            const plume::Vector2 world(1280, 720);
            for (const plume::Vector2& p : samples) {
                // Here an opening excuses only the sample lying in it; a sample beyond the opening
                // can still block, unlike in shapes mode.
                if (in_door_opening(p)) continue;
                if (MarrowbyMapLibrary::sample_alpha(image.get(), p, world) > 0.12) return true;
            }
            return false;
        }
        case Mode::Manual: break;
    }
    // Manual mode tests the body as a square, so any overlap with a rectangle blocks, not just a
    // covered centre.
    const plume::Rect2 body = body_square(pos, t);
    for (const plume::Rect2& r : collisions)
        if (r.intersects(body)) return true;
    return false;
}

bool leaves_field(plume::Vector2 pos, double t, const plume::Rect2& field) {
    const double x = pos.x, y = pos.y;
    // Every comparison with NaN is false, so without this check a NaN point would pass as lying
    // inside the field.
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    // Touching the edge still fits: in a field from 0 to 1280, a body with t = 9.5 may stand at x
    // from 9.5 to 1270.5.
    return x - t < field.position.x || x + t > double(field.position.x) + field.size.x || y - t < field.position.y ||
           y + t > double(field.position.y) + field.size.y;
}

namespace {

// Sub-steps of a move, as an integer however long the move: the count is what the loop runs, and a
// float that big has no integer of its own.
int64_t sub_step_count(double length, double sub_step) {
    constexpr double kMostSteps = 1e15;
    // Rounding up keeps each step within the limit: a length of 12 with a sub-step of 5 gives 3
    // steps of 4.
    const double count = std::ceil(length / sub_step);
    // Written as a negation so that NaN takes the cap as well as infinity; converting either to an
    // integer would be undefined.
    if (!(count < kMostSteps)) return static_cast<int64_t>(kMostSteps);
    return std::max<int64_t>(1, static_cast<int64_t>(count));
}

}  // namespace

plume::Vector2 slide_move(plume::Vector2 from, plume::Vector2 to, BlockedTest blocked, const SlideRules& rules) {
    const plume::Vector2 move = to - from;
    // The comparisons are negated so that NaN fails them too. The limit is on the squared length,
    // so moves of about 0.01 units or less are dropped. The sub-step is a divisor and must be
    // positive.
    if (!(move.length_squared() > 0.0001f) || !move.is_finite() || !from.is_finite() || !(rules.sub_step > 0.0))
        return from;
    const int64_t steps = sub_step_count(double(move.length()), rules.sub_step);
    const plume::Vector2 d = move / static_cast<float>(steps);
    // Chosen once for the whole move, since every sub-step has the same d.
    const bool x_first = !rules.larger_axis_first || std::fabs(d.x) >= std::fabs(d.y);
    plume::Vector2 p = from;
    for (int64_t i = 0; i < steps; ++i) {
        if (!blocked(p + d)) {
            p += d;
            continue;
        }
        bool moved = false;
        // Both tries read and change p, so the second starts where the first ended. If the first
        // succeeds, the second asks about p + d again, which was just found blocked. The order
        // therefore picks the axis when either alone is free: with d = (3, 2) and x first, the
        // body moves by (3, 0).
        auto try_x = [&] {
            // Without this, a step with no x part would test the place the body already stands on,
            // find it free and count as moved, and a stuck slide would not stop.
            if (std::fabs(d.x) <= 0.0001f) return;
            const plume::Vector2 c(p.x + d.x, p.y);
            if (!blocked(c)) {
                p = c;
                moved = true;
            }
        };
        auto try_y = [&] {
            if (std::fabs(d.y) <= 0.0001f) return;
            const plume::Vector2 c(p.x, p.y + d.y);
            if (!blocked(c)) {
                p = c;
                moved = true;
            }
        };
        if (x_first) {
            try_x();
            try_y();
        } else {
            try_y();
            try_x();
        }
        // A stuck sub-step leaves p and d unchanged, so a test with steady answers would only
        // repeat them; stopping saves up to three questions for each remaining step.
        if (!moved && rules.stop_when_stuck) break;
    }
    return p;
}

plume::Vector2 SearchBox::clamp(double x, double y) const {
    // Written out so that a NaN lands on the box edge instead of staying NaN.
    x = x > min_x ? (x < max_x ? x : max_x) : min_x;
    y = y > min_y ? (y < max_y ? y : max_y) : min_y;
    return plume::Vector2(x, y);
}

std::optional<plume::Vector2> find_open_position(plume::Vector2 origin, const OpenPositionSearch& search,
                                                 BlockedTest blocked) {
    auto place = [&](double x, double y) { return search.box ? search.box->clamp(x, y) : plume::Vector2(x, y); };
    // The clamped point, not the raw origin, is the centre of the rings and the point grid
    // distances are measured from, even when it is not tested itself.
    const plume::Vector2 centre = place(origin.x, origin.y);
    if (search.origin_first && !blocked(centre)) return centre;

    // Rings are tried in the order given and the first free point wins, so the nearest ring is
    // preferred only if the caller lists it first.
    for (const double ring : search.rings) {
        const int count = ring > search.wide_ring_beyond ? search.wide_ring_directions : search.ring_directions;
        for (int i = 0; i < count; ++i) {
            const double a = plume::TAU * i / count;
            const plume::Vector2 c = place(centre.x + std::cos(a) * ring, centre.y + std::sin(a) * ring);
            if (!blocked(c)) return c;
        }
    }

    // A step of zero or less would keep the loops below from ever ending; the negated test refuses
    // NaN as well.
    if (!search.grid || !(search.grid->step > 0.0)) return std::nullopt;
    const SearchGrid& g = *search.grid;
    std::optional<plume::Vector2> best;
    double best_d2 = 0.0;
    // Grid points come from the grid's own box and are not clamped by place(). The far edge is
    // included only when a step lands on it: 0 to 100 by 40 tries 0, 40 and 80.
    for (double y = g.box.min_y; y <= g.box.max_y; y += g.step) {
        for (double x = g.box.min_x; x <= g.box.max_x; x += g.step) {
            const plume::Vector2 c(x, y);
            if (blocked(c)) continue;
            const double d2 = c.distance_squared_to(centre);
            // The whole grid is scanned, as a later row may be nearer. The strict comparison keeps
            // the first point found on a tie.
            if (!best || d2 < best_d2) {
                best = c;
                best_d2 = d2;
            }
        }
    }
    return best;
}

const std::shared_ptr<const RoomGeometry>& room_geometry(MarrowbyMapLibrary& lib, const std::string& map_id,
                                                         const std::string& room_id, ColliderSource source) {
    // Each room keeps one geometry per source, so asking by mode and asking by collider records
    // never overwrite each other's result.
    MarrowbyMapLibrary::RoomDerived& slot = lib.room_derived(map_id, room_id);
    std::shared_ptr<const RoomGeometry>& geometry =
        source == ColliderSource::ByMode ? slot.geometry : slot.record_geometry;
    // Built on the first request and reused afterwards. The reference into the slot is held while
    // compile_room calls the library, so those calls must leave the slot in place. A caller that
    // needs the geometry for longer should copy the shared pointer.
    if (!geometry) geometry = compile_room(lib, map_id, room_id, lib.get_room(map_id, room_id), source);
    return geometry;
}

}  // namespace marrowby::world_geometry
