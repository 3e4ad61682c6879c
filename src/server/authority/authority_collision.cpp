// Collision and navigation of the authority world: the blocked test, the free spot, enemy entry,
// the clear segment, sliding moves, the grid waypoint search and the pursuit exit. The rules of a
// room's shapes are the movement core's (game/world_geometry), read by collider records alone.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <unordered_set>

#include "game/world_geometry.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

namespace geo = world_geometry;
using plume::Vector2;

namespace {

// Search distances around a wanted point, from near to far. When none of them gives an open spot,
// _safe_map_position turns to the room's spawn.
constexpr double SAFE_RINGS[] = {16, 28, 44, 64, 88, 120, 160, 210};
constexpr double SEGMENT_SAMPLE = 6.0;
constexpr double MOVE_SUB_STEP = 5.0;
// Gives _enemy_entry_position the inward direction from a door.
const Vector2 FIELD_CENTRE{640.0f, 392.5f};

// Sample count of a segment: bounded so a huge length stays a count the loop can run.
int64_t sample_count(double length, double step) {
    const double n = std::ceil(length / step);
    // The negated comparison also catches NaN, which must not reach the integer cast. The floor of
    // 1 below keeps callers from dividing by zero. A length of 20 at step 6 gives 4 samples.
    if (!(n < 1e6)) return 1000000;
    return std::max<int64_t>(1, static_cast<int64_t>(n));
}

// Insets the field by the body's radius plus one unit, so a body centred anywhere in the box stays
// clear of the field's edge.
geo::SearchBox safe_box(double radius) {
    return {FIELD_LEFT + 1.0 + radius, FIELD_RIGHT - 1.0 - radius, FIELD_TOP + 1.0 + radius,
            FIELD_BOTTOM - 1.0 - radius};
}

// A grid coordinate of a point: truncated, then clamped to the grid (a NaN lands on 0).
int cell_of(double v, double origin, int cells) {
    const double c = std::trunc((v - origin) / GRID_CELL);
    // Clamping happens while the value is still a double, because casting one that does not fit an
    // int is undefined.
    return static_cast<int>(c > 0.0 ? (c < cells - 1 ? c : cells - 1) : 0.0);
}

Vector2 cell_centre(int column, int row) {
    return Vector2(static_cast<float>(FIELD_LEFT + (column + 0.5) * GRID_CELL),
                   static_cast<float>(FIELD_TOP + (row + 0.5) * GRID_CELL));
}

}  // namespace

bool AuthorityRuntime::_map_collider_blocks(const plume::Dictionary& collider, Vector2 point, double radius) const {
    return geo::collider_blocks(collider, point, radius);
}

namespace {

// The blocked test over a room's geometry read once: callers that test many points fetch it once.
bool blocked_in(const geo::RoomGeometry& room, Vector2 point, double radius) {
    // Also refuses a point that is not finite.
    if (geo::leaves_field(point, radius, GAME_RECT)) return true;
    // A room with an empty record blocks nothing except at the field's edge.
    if (room.empty_record) return false;
    // Door openings first, then the colliders (the older rectangles only without any).
    return room.blocks(point, radius);
}

}  // namespace

const geo::RoomGeometry& AuthorityRuntime::room_geometry(const std::string& room_id) {
    return *geo::room_geometry(map_lib_, map_id_, room_id, geo::ColliderSource::ColliderRecords);
}

bool AuthorityRuntime::_map_position_blocked(const std::string& room_id, Vector2 point, double radius) {
    return blocked_in(room_geometry(room_id), point, radius);
}

bool AuthorityRuntime::_point_in_room_door(const std::string& room_id, Vector2 point) {
    return geo::room_geometry(map_lib_, map_id_, room_id, geo::ColliderSource::ColliderRecords)->in_door_opening(point);
}

// Tries the wanted point and its rings first, then the room's spawn, then the wanted point clamped
// into the field.
Vector2 AuthorityRuntime::_safe_map_position(const std::string& room_id, Vector2 base, double radius) {
    geo::OpenPositionSearch search;
    search.rings = SAFE_RINGS;
    search.ring_directions = 16;
    search.box = safe_box(radius);
    const auto geometry = geo::room_geometry(map_lib_, map_id_, room_id, geo::ColliderSource::ColliderRecords);
    auto blocked = [&](Vector2 p) { return blocked_in(*geometry, p, radius); };
    if (const auto found = geo::find_open_position(base, search, blocked)) return *found;
    const Vector2 spawn = map_lib_.get_room_spawn(map_id_, room_id);
    if (!blocked(spawn)) return spawn;
    // This last resort is not tested and may still be blocked, so a caller that needs an open spot
    // has to check again, as _enemy_entry_position does for authored points.
    return search.box->clamp(base.x, base.y);
}

// Works down a list of sources: authored spawn points, door openings, random points around the
// anchor and finally the room's spawn. The required distance from the anchor eases from one source
// to the next, and the last has none.
Vector2 AuthorityRuntime::_enemy_entry_position(const std::string& room_id, Vector2 anchor, double enemy_radius) {
    const double r = std::max(8.0, 0.72 * enemy_radius);
    auto far_from_anchor = [&](Vector2 p, double least) { return double(p.distance_to(anchor)) >= least; };

    // Authored spawn points, the far ones first.
    std::vector<Vector2> kept, far;
    for (const plume::Variant& point : map_lib_.get_room_enemy_spawns(map_id_, room_id)) {
        const Vector2 p = _safe_map_position(room_id, point.as_point(), r);
        if (_map_position_blocked(room_id, p, r)) continue;
        kept.push_back(p);
        // Distance is measured after _safe_map_position, which may have moved the point. The
        // minimum is 230 up to a radius of 57.5 and grows beyond that, so a radius of 60 needs
        // 240.
        if (far_from_anchor(p, std::max(230.0, 4.0 * enemy_radius))) far.push_back(p);
    }
    // Authored points that are too near still win over doors; they are used when no far one
    // exists.
    const std::vector<Vector2>& authored = far.empty() ? kept : far;
    // randi_range includes both ends, hence the minus one. The list is known not to be empty here.
    if (!authored.empty()) return authored[size_t(rng_.randi_range(0, int64_t(authored.size()) - 1))];

    // Just inside the doors.
    std::vector<Vector2> at_doors;
    for (const plume::VariantView door : map_lib_.get_room(map_id_, room_id).get("doors").arr()) {
        if (!door.is_dictionary()) continue;
        const plume::Rect2 rect = MarrowbyMapLibrary::rect_from_value(door.dict().get("rect"));
        if (!(rect.size.x > 0.0f && rect.size.y > 0.0f)) continue;
        const Vector2 centre = rect.get_center();
        const Vector2 inward = FIELD_CENTRE - centre;
        // A door at the field's centre has no inward direction to normalise, so it is skipped.
        if (!(double(inward.length_squared()) > 0.001)) continue;
        // Larger bodies are set further in: a radius of 30 gives a step of 64, while 20 or less
        // gives 54.
        const float step = static_cast<float>(std::max(54.0, enemy_radius + 34.0));
        const Vector2 p = _safe_map_position(room_id, centre + inward.normalized() * step, r);
        if (far_from_anchor(p, std::max(210.0, 3.8 * enemy_radius))) at_doors.push_back(p);
    }
    if (!at_doors.empty()) return at_doors[size_t(rng_.randi_range(0, int64_t(at_doors.size()) - 1))];

    for (int attempt = 0; attempt < 24; ++attempt) {
        const double angle = rng_.randf_range(0.0, plume::TAU);
        const double distance = rng_.randf_range(260.0, 440.0);
        const Vector2 wanted(static_cast<float>(anchor.x + std::cos(angle) * distance),
                             static_cast<float>(anchor.y + std::sin(angle) * distance));
        const Vector2 p = _safe_map_position(room_id, wanted, r);
        // The wanted point is at least 260 away, but the search for an open spot can pull it
        // closer, so the distance is checked again.
        if (far_from_anchor(p, std::max(190.0, 3.5 * enemy_radius))) return p;
    }
    return _safe_map_position(room_id, map_lib_.get_room_spawn(map_id_, room_id), r);
}

// Unlike safe_box, this leaves no margin for a body: a point exactly on the field's edge is
// allowed.
Vector2 AuthorityRuntime::_clamp_position(Vector2 point) const {
    return geo::SearchBox{FIELD_LEFT, FIELD_RIGHT, FIELD_TOP, FIELD_BOTTOM}.clamp(point.x, point.y);
}

bool AuthorityRuntime::_room_exists(const std::string& room_id) {
    return map_lib_.get_map(map_id_).get("rooms").dict().has(room_id);
}

Vector2 AuthorityRuntime::_starting_position() {
    const std::string start = map_lib_.get_start_room(map_id_);
    return _safe_map_position(start, map_lib_.get_room_spawn(map_id_, start), PLAYER_BODY_RADIUS);
}

// The radius used for moving differs from the body's, and the boss range is narrow: a boss of
// radius 50 moves as 21 and one of 100 as 22. An ordinary enemy of radius 20 moves as 14.4. A
// radius that is not finite counts as 8.
double AuthorityRuntime::_enemy_navigation_radius(const Enemy& enemy) const {
    const double body = std::isfinite(enemy.radius) ? std::max(8.0, enemy.radius) : 8.0;
    if (enemy.boss) return std::clamp(0.42 * body, 15.0, 22.0);
    return std::max(8.0, 0.72 * body);
}

bool AuthorityRuntime::_segment_clear(const std::string& room_id, Vector2 from, Vector2 to, double radius) {
    if (!from.is_finite() || !to.is_finite()) return false;
    const geo::RoomGeometry& room = room_geometry(room_id);
    const Vector2 d = to - from;
    const int64_t n = sample_count(double(d.length()), SEGMENT_SAMPLE);
    for (int64_t i = 0; i <= n; ++i) {
        // Both ends are tested, so a segment that starts inside something blocked is never clear.
        // The last sample is `to` itself, which avoids rounding error at the end.
        const Vector2 p = i == n ? to : from + d * static_cast<float>(double(i) / double(n));
        if (blocked_in(room, p, radius)) return false;
    }
    return true;
}

// The path is tested in sub-steps and not only at its end, so a long push such as a knockback
// meets the walls in between.
Vector2 AuthorityRuntime::_move_in_room(const std::string& room_id, Vector2 old_pos, Vector2 movement, double radius) {
    const geo::SlideRules rules{MOVE_SUB_STEP, /*larger_axis_first=*/false, /*stop_when_stuck=*/false};
    const auto geometry = geo::room_geometry(map_lib_, map_id_, room_id, geo::ColliderSource::ColliderRecords);
    return geo::slide_move(
        old_pos, old_pos + movement, [&](Vector2 p) { return blocked_in(*geometry, p, radius); }, rules);
}

// Builds a grid on first use and keeps it; 1 is an open cell, 0 a blocked one, stored row by row.
// Only grid_key is looked up, so it must name both room and radius. It does not name the map, so
// entries hold only while the map and its shapes stay the same.
const std::vector<uint8_t>& AuthorityRuntime::navigation_grid(const std::string& grid_key, const std::string& room_id,
                                                              int radius) {
    auto found = navigation_grids_.find(grid_key);
    if (found != navigation_grids_.end()) return found->second;
    const geo::RoomGeometry& room = room_geometry(room_id);
    std::vector<uint8_t> grid(size_t(GRID_COLUMNS) * GRID_ROWS);
    for (int row = 0; row < GRID_ROWS; ++row)
        for (int column = 0; column < GRID_COLUMNS; ++column)
            grid[size_t(row) * GRID_COLUMNS + column] = blocked_in(room, cell_centre(column, row), radius) ? 0 : 1;
    return navigation_grids_.emplace(grid_key, std::move(grid)).first->second;
}

// Gives the next point to walk to: the target itself when the way is clear, else the first cell on
// a breadth-first path towards it. If the target cannot be reached, the path leads to the
// reachable cell nearest to it. Returns `from` when no cell is nearer than the present one.
Vector2 AuthorityRuntime::_navigation_waypoint(const std::string& room_id, Vector2 from, Vector2 target,
                                               double radius) {
    if (!from.is_finite() || !target.is_finite()) return from;
    if (_segment_clear(room_id, from, target, radius)) return target;

    // Rounding up to a multiple of 3 lets similar bodies share a grid without opening cells too
    // tight for them: 14.4 and 15 both use 15. The segment tests still use the exact radius.
    const int grid_radius = static_cast<int>(std::clamp(std::ceil(radius / 3.0) * 3.0, 0.0, 1e6));
    const std::string grid_key = room_id + ":" + std::to_string(grid_radius);
    const std::vector<uint8_t>& grid = navigation_grid(grid_key, room_id, grid_radius);

    const int sc = cell_of(from.x, FIELD_LEFT, GRID_COLUMNS), sr = cell_of(from.y, FIELD_TOP, GRID_ROWS);
    const int gc = cell_of(target.x, FIELD_LEFT, GRID_COLUMNS), gr = cell_of(target.y, FIELD_TOP, GRID_ROWS);
    std::string step_key = grid_key;
    step_key += ':';
    step_key += std::to_string(sc);
    step_key += ',';
    step_key += std::to_string(sr);
    step_key += ':';
    step_key += std::to_string(gc);
    step_key += ',';
    step_key += std::to_string(gr);
    // A cached step is shared by every walker with the same pair of cells, but each stands
    // elsewhere within its cell. The way is therefore tested again, and if it is blocked a new
    // search replaces the entry.
    if (const auto cached = navigation_steps_.find(step_key); cached != navigation_steps_.end())
        if (_segment_clear(room_id, from, cached->second, radius)) return cached->second;

    constexpr int CELLS = GRID_COLUMNS * GRID_ROWS;
    constexpr int NEIGHBOURS[8][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // Holds the cell each cell was reached from, with -1 for not reached. Cell numbers must fit in
    // int16_t, which limits the grid's size.
    std::array<int16_t, CELLS> parent;
    parent.fill(-1);
    std::array<int16_t, CELLS> queue;
    const int start = sr * GRID_COLUMNS + sc, goal = gr * GRID_COLUMNS + gc;
    auto distance_to_goal = [&](int cell) {
        const int dc = cell % GRID_COLUMNS - gc, dr = cell / GRID_COLUMNS - gr;
        return dc * dc + dr * dr;
    };
    // The start is its own parent, which marks it as reached and keeps the search from entering it
    // again. Each cell is queued at most once, so a queue of CELLS entries is enough.
    parent[size_t(start)] = int16_t(start);
    int head = 0, tail = 0;
    queue[size_t(tail++)] = int16_t(start);
    int best = start, best_distance = distance_to_goal(start);
    while (head < tail) {
        const int cell = queue[size_t(head++)];
        if (cell == goal) break;
        const int column = cell % GRID_COLUMNS, row = cell / GRID_COLUMNS;
        // The first leg starts from the walker's real position, since the centre of its own cell
        // may be blocked.
        const Vector2 here = cell == start ? from : cell_centre(column, row);
        for (const auto& n : NEIGHBOURS) {
            const int nc = column + n[0], nr = row + n[1];
            if (nc < 0 || nc >= GRID_COLUMNS || nr < 0 || nr >= GRID_ROWS) continue;
            const int next = nr * GRID_COLUMNS + nc;
            if (parent[size_t(next)] >= 0 || grid[size_t(next)] == 0) continue;
            // Two open cells can still have a corner between them, above all on a diagonal, so the
            // way between is tested too. The cheap grid test comes first to spare this one.
            if (!_segment_clear(room_id, here, cell_centre(nc, nr), radius)) continue;
            parent[size_t(next)] = int16_t(cell);
            queue[size_t(tail++)] = int16_t(next);
            const int d = distance_to_goal(next);
            // The goal cell has distance 0, so nothing replaces it once reached. On a tie the cell
            // found first stays, and breadth-first order makes that one with no more steps.
            if (d < best_distance) {
                best = next;
                best_distance = d;
            }
        }
    }
    if (best == start) return from;
    // Walks back from the chosen cell to the one directly after the start. For a path 10, 11, 12
    // it begins at 12 and stops at 11, whose parent is 10.
    int step = best;
    while (parent[size_t(step)] != start) step = parent[size_t(step)];
    const Vector2 waypoint = cell_centre(step % GRID_COLUMNS, step / GRID_COLUMNS);
    navigation_steps_[step_key] = waypoint;
    // The whole cache is dropped at the limit, including the entry just stored; `waypoint` is a
    // separate copy and is not affected.
    if (navigation_steps_.size() > STEP_CACHE_LIMIT) navigation_steps_.clear();
    return waypoint;
}

// Searches the rooms breadth-first through their doors and returns the door of `room_id` that
// starts a shortest route to another room with a player who can act. The result is empty when no
// such room can be reached.
plume::Dictionary AuthorityRuntime::_pursuit_exit(const std::string& room_id) {
    std::unordered_set<std::string> occupied;
    for (const Player& p : players_)
        if (p.can_act()) occupied.insert(p.room);
    const plume::DictionaryView rooms = map_lib_.get_map(map_id_).get("rooms").dict();

    struct Visit {
        std::string room;
        plume::DictionaryView first_door;
    };
    std::deque<Visit> queue{{room_id, {}}};
    std::unordered_set<std::string> reached{room_id};
    while (!queue.empty()) {
        Visit visit = std::move(queue.front());
        queue.pop_front();
        // The starting room is passed over even if occupied, since it needs no exit. The door is
        // duplicated because the visit holds only a view of the map's data.
        if (visit.room != room_id && occupied.count(visit.room)) return visit.first_door.duplicate();
        for (const plume::VariantView door : rooms.get(visit.room).dict().get("doors").arr()) {
            if (!door.is_dictionary()) continue;
            const plume::VariantView to = door.dict().get("to_room");
            if (!to.is_string() || !rooms.has(to.str()) || reached.count(to.str())) continue;
            // Marked when queued, not when visited, so loops between rooms end and no room is
            // queued twice. Among equally short routes the door listed first wins.
            reached.insert(to.str());
            // Only doors of the starting room set first_door; later rooms inherit it. Going from A
            // through door 1 to B and door 2 to C, the visit to C still carries door 1.
            queue.push_back({to.str(), visit.room == room_id ? door.dict() : visit.first_door});
        }
    }
    return {};
}

}  // namespace marrowby::authority
