// The navigation grid and waypoints: the next point a body should walk to toward a target, over a
// coarse walkability grid of its room when the straight line is not clear.
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "runtime/navigation/runtime_navigation.hpp"
#include "game/map_library.hpp"

namespace marrowby {

namespace {

// Grids and cached steps are stored as cell numbers, so all conversions between points and cells
// have to use this one size.
constexpr double kCellSize = 44.0;

struct GridShape {
    int cols;
    int rows;
};

// Only whole cells count, with at least one each way. A field of 1000 by 500 gives 22 columns and
// 11 rows; the strips of 32 and 16 left over belong to no cell, and cell_of assigns points there
// to the last column or row.
GridShape grid_shape(const plume::Rect2& field) {
    return {std::max(1, static_cast<int>(std::floor(field.size.x / kCellSize))),
            std::max(1, static_cast<int>(std::floor(field.size.y / kCellSize)))};
}

plume::Vector2 cell_centre(const plume::Rect2& field, int x, int y) {
    return {field.position.x + (x + 0.5) * kCellSize, field.position.y + (y + 0.5) * kCellSize};
}

// Truncated toward zero, then clamped into 0 .. count - 1.
int cell_of(double pos, double origin, int count) {
    const double v = (pos - origin) / kCellSize;
    // Negated so that NaN also lands in cell 0. Large values are caught by the next test before
    // the cast, which would be undefined for a number outside the range of int.
    if (!(v > 0.0)) return 0;
    if (v >= count - 1) return count - 1;
    return static_cast<int>(v);
}

}  // namespace

// Tests points along the line, at most 30 apart: a length of 100 gives 4 samples, 25 apart. The
// start point is not tested, so a body standing in a blocked spot can still have a clear way out.
bool RuntimeNavigation::segment_is_clear(plume::Vector2 from_pos, plume::Vector2 to_pos, double radius,
                                         const std::string& room_id) {
    const double d = from_pos.distance_to(to_pos);
    if (d <= 1.0) return true;
    // An infinite or NaN length cannot be turned into a sample count.
    if (!std::isfinite(d)) return false;
    // However long the line, its samples soon leave the play field, where they are blocked.
    const double count = std::ceil(d / 30.0);
    // Capped before the cast, since a double beyond the range of int64_t has no defined
    // conversion.
    const int64_t n = count < 1e15 ? std::max<int64_t>(1, static_cast<int64_t>(count)) : int64_t(1e15);
    for (int64_t i = 1; i <= n; ++i) {
        const plume::Vector2 p = from_pos.lerp(to_pos, static_cast<float>(double(i) / n));
        // The last sample is to_pos itself, so rounding in lerp cannot shift the end point.
        if (is_position_blocked_in_room(i == n ? to_pos : p, radius, room_id)) return false;
    }
    return true;
}

// The radius is rounded to a multiple of 3, so similar bodies share a grid: 13 becomes 12 and 14
// becomes 15. The shared grid is built with the radius of whichever body asks first.
std::string RuntimeNavigation::navigation_grid_key(const std::string& room_id, double radius) {
    // Halves away from zero. A radius read from a malformed record must not overflow the key.
    double quotient = std::round(radius / 3.0);
    if (!std::isfinite(quotient)) quotient = 0.0;
    quotient = std::clamp(quotient, -1e15, 1e15);
    const long long rounded = static_cast<long long>(quotient) * 3;
    return selected_map + "|" + room_id + "|" + std::to_string(rounded);
}

// Each cell is judged once, when the grid is first requested. Obstacles that change afterwards
// show in it only once the cache entry is gone. The cached dictionary shares its contents with the
// returned one, so callers must not edit it.
plume::Dictionary RuntimeNavigation::get_navigation_grid(const std::string& room_id, double radius) {
    const std::string key = navigation_grid_key(room_id, radius);
    if (const plume::Variant* cached = navigation_grid_cache.get(key); cached && cached->is_dictionary())
        return cached->dict();
    const GridShape g = grid_shape(GAME_RECT);
    // One byte per cell in row order, 1 = walkable.
    std::string walkable(static_cast<size_t>(g.cols) * g.rows, '\0');
    // A cell is walkable when the body fits at its centre; the rest of the cell is not tested.
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x)
            walkable[size_t(y) * g.cols + x] =
                is_position_blocked_in_room(cell_centre(GAME_RECT, x, y), radius, room_id) ? '\0' : '\1';
    plume::Dictionary grid{{"cell_size", kCellSize}, {"cols", g.cols}, {"rows", g.rows}, {"walkable", walkable}};
    navigation_grid_cache.put(key, grid);
    return grid;
}

// Builds the grids of the current map's rooms ahead of time, so the first waypoint request need
// not pay for them. It serves only radii that round to the same key.
void RuntimeNavigation::prewarm_navigation_for_current_map(double radius) {
    if (!map_lib) return;
    const plume::Array ids = map_lib->get_map(selected_map).get("rooms").dict().keys();
    for (const plume::Variant& id : ids) {
        if (id.is_string()) get_navigation_grid(id.str(), radius);
    }
}

// Returns the target when the straight line is clear, otherwise the centre of the first cell on a
// path found by breadth-first search. When the grid is unusable or no reachable cell is nearer, it
// returns from_pos, which tells the body to stay put.
plume::Vector2 RuntimeNavigation::navigation_waypoint(plume::Vector2 from_pos, plume::Vector2 target_pos, double radius,
                                                      const std::string& room_id) {
    if (segment_is_clear(from_pos, target_pos, radius, room_id)) return target_pos;
    const std::string grid_key = navigation_grid_key(room_id, radius);
    const plume::Dictionary grid = get_navigation_grid(room_id, radius);
    const int cols = static_cast<int>(grid.get("cols", 1).as_int(1));
    const int rows = static_cast<int>(grid.get("rows", 1).as_int(1));
    const plume::Variant walkable_value = grid.get("walkable", std::string());
    // The open test below indexes the string without a bounds check, so a grid that is too short
    // has to be refused here.
    if (cols <= 0 || rows <= 0 || !walkable_value.is_string() ||
        walkable_value.str().size() < static_cast<size_t>(cols) * rows)
        return from_pos;
    const std::string& walkable = walkable_value.str();
    auto open = [&](int x, int y) { return walkable[size_t(y) * cols + x] != '\0'; };

    const double ox = GAME_RECT.position.x, oy = GAME_RECT.position.y;
    const int sx = cell_of(from_pos.x, ox, cols), sy = cell_of(from_pos.y, oy, rows);
    const int tx = cell_of(target_pos.x, ox, cols), ty = cell_of(target_pos.y, oy, rows);

    // The step depends on the grid and the two cells alone, so bodies of a similar radius in the
    // same cell share one search while they head for the same target cell.
    const std::string step_key = grid_key + "|" + std::to_string(sx) + "," + std::to_string(sy) + ">" +
                                 std::to_string(tx) + "," + std::to_string(ty);
    if (const plume::Variant* cached = navigation_step_cache.get(step_key); cached && cached->is_array()) {
        const plume::Array& cell = cached->arr();
        if (cell.size() >= 2)
            return cell_centre(GAME_RECT, static_cast<int>(cell[0].as_int()), static_cast<int>(cell[1].as_int()));
    }

    // Cells are numbered row by row: with 22 columns, cell (3, 2) is 2 * 22 + 3 = 47.
    const int start = sy * cols + sx;
    // Also serves as the visited mark, where -1 means not reached. The start is its own parent and
    // is never tested for being open, so a body whose own cell is marked blocked can still set
    // out.
    std::vector<int> parent(static_cast<size_t>(cols) * rows, -1);
    parent[start] = start;
    auto dist2 = [&](int x, int y) { return (x - tx) * (x - tx) + (y - ty) * (y - ty); };
    int best = start;
    int best_d2 = dist2(sx, sy);
    std::deque<int> queue{start};
    // The search counts a diagonal as one step, like a straight one, and tries the straight
    // neighbours first.
    static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        const int cx = cell % cols, cy = cell / cols;
        if (cx == tx && cy == ty) {
            best = cell;
            break;
        }
        for (const auto& step : kSteps) {
            const int nx = cx + step[0], ny = cy + step[1];
            if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
            const int n = ny * cols + nx;
            if (parent[n] != -1 || !open(nx, ny)) continue;
            // No corner cutting: both cells beside a diagonal step must be open.
            if (step[0] != 0 && step[1] != 0 && !(open(nx, cy) && open(cx, ny))) continue;
            parent[n] = cell;
            queue.push_back(n);
            // Remembers the reached cell nearest to the target, for when the target's own cell is
            // blocked or cut off. The strict comparison keeps the earlier cell on a tie.
            if (const int d = dist2(nx, ny); d < best_d2) {
                best = n;
                best_d2 = d;
            }
        }
    }
    // Covers a target in the start cell as well as a start with nothing nearer in reach; neither
    // result is cached.
    if (best == start) return from_pos;
    // Follows the parents back from the goal to the cell whose parent is the start. The loop ends
    // because best is not the start and each chain of parents leads there.
    int next = best;
    while (parent[next] != start) next = parent[next];
    const int nx = next % cols, ny = next / cols;
    navigation_step_cache.put(step_key, plume::Array{nx, ny});
    return cell_centre(GAME_RECT, nx, ny);
}

}  // namespace marrowby
