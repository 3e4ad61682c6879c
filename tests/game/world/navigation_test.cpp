/*
 * Checks grid pathfinding in a room: how the walkable grid is built and keyed, how a straight line
 * is tested, and how one waypoint at a time is chosen. A waypoint request tries the straight line
 * first and searches the grid only when that line is blocked, storing the chosen step in a second
 * cache. Most search tests run on a probe runtime whose blocked cells are set by hand, so the
 * expected step can be read off the grid; others use the real collision shapes of the fixture's
 * rooms. Both caches belong to the runtime, so each test makes a fresh one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "game/world/world_fixture.hpp"
#include "plume/format.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// Middle of a grid cell in world units, for a grid that starts at (38, 105) with cells of 44: cell
// (0, 0) gives (60, 127).
Vector2 centre(int x, int y) { return {38 + (x + 0.5) * 44, 105 + (y + 0.5) * 44}; }

// A room made of blocked grid cells, with the straight-line shortcut switchable.
class GridProbe : public marrowby::RuntimeChaos {
public:
    std::set<std::pair<int, int>> blocked_cells;
    bool lines_clear = false;
    // When set, both overrides defer to the real collision code, but positions are still recorded.
    bool pass_through = false;
    // Every position and radius asked about, in call order; its size shows whether a grid was
    // rebuilt or reused.
    std::vector<std::pair<Vector2, double>> tested;

    // The macro supplies the signature, including pos, radius and room_id. The call is recorded
    // before any branch, so samples taken by the real segment test show up too.
    MARROWBY_OP_is_position_blocked_in_room {
        tested.emplace_back(pos, radius);
        if (pass_through) return RuntimeChaos::is_position_blocked_in_room(pos, radius, room_id);
        const int cx = static_cast<int>((pos.x - 38) / 44), cy = static_cast<int>((pos.y - 105) / 44);
        return blocked_cells.count({cx, cy}) > 0;
    }
    MARROWBY_OP_segment_is_clear {
        if (pass_through) return RuntimeChaos::segment_is_clear(from_pos, to_pos, radius, room_id);
        return lines_clear;
    }
};

class NavigationTest : public world_test::WorldResources {};

TEST_F(NavigationTest, GridKeyRoundsTheRadiusToThrees) {
    auto rt = make_runtime("world_shapes", "lobby");
    // The radius is divided by 3, rounded and multiplied back: 14.4 / 3 = 4.8 gives 5, so 15, and
    // 20 / 3 = 6.67 gives 7, so 21. A half rounds up: 4.5 / 3 = 1.5 gives 2, so 6.
    const std::pair<double, const char*> cases[] = {{14.4, "world_shapes|lobby|15"}, {15, "world_shapes|lobby|15"},
                                                    {16, "world_shapes|lobby|15"},   {20, "world_shapes|lobby|21"},
                                                    {8, "world_shapes|lobby|9"},     {12, "world_shapes|lobby|12"},
                                                    {4.5, "world_shapes|lobby|6"},   {1.4, "world_shapes|lobby|0"}};
    for (auto [r, key] : cases) EXPECT_EQ(rt->navigation_grid_key("lobby", r), key) << r;
    // A radius from a malformed record still gives a key (the rounding must not overflow).
    EXPECT_EQ(rt->navigation_grid_key("lobby", NAN), "world_shapes|lobby|0");
    // A huge radius stops at 10^15 steps of 3.
    EXPECT_EQ(rt->navigation_grid_key("lobby", 1e30), "world_shapes|lobby|3000000000000000");
    EXPECT_EQ(rt->navigation_grid_key("lobby", -INFINITY), "world_shapes|lobby|0");
}

TEST_F(NavigationTest, GridIsBuiltOnceAndSharedByRadiiOfOneKey) {
    auto rt = make_runtime<GridProbe>("world_shapes", "lobby");
    rt->blocked_cells = {{3, 2}};
    const Dictionary grid = rt->get_navigation_grid("lobby", 14.4);
    EXPECT_EQ(grid.get("cols", 0).as_int(), 27);
    EXPECT_EQ(grid.get("rows", 0).as_int(), 13);
    EXPECT_EQ(grid.get("cell_size", 0).as_float(), 44.0);
    // One byte per cell, row by row, 27 * 13 = 351; cell (x, y) is at y * 27 + x.
    const std::string walkable = grid.get("walkable", "").as_string();
    ASSERT_EQ(walkable.size(), 351u);
    EXPECT_EQ(walkable[2 * 27 + 3], '\0');
    EXPECT_EQ(walkable[2 * 27 + 4], '\1');
    ASSERT_EQ(rt->tested.size(), 351u);
    EXPECT_EQ(rt->tested[0].first, centre(0, 0));
    EXPECT_EQ(rt->tested[1].first, centre(1, 0));  // row by row
    // The last cell, (26, 12): 38 + 26.5 * 44 = 1204 and 105 + 12.5 * 44 = 655.
    EXPECT_EQ(rt->tested[350].first, Vector2(1204, 655));
    EXPECT_EQ(rt->tested[0].second, 14.4);

    // 16 shares the key: the grid built with 14.4 comes back, nothing is tested again.
    EXPECT_TRUE(rt->get_navigation_grid("lobby", 16).same_as(grid));
    EXPECT_EQ(rt->tested.size(), 351u);
    EXPECT_EQ(rt->navigation_grid_cache.size(), 1u);
}

TEST_F(NavigationTest, PrewarmBuildsEveryRoomInDocumentOrder) {
    auto rt = make_runtime("world_shapes", "lobby");
    rt->prewarm_navigation_for_current_map();
    // Most recently built first.
    EXPECT_EQ(rt->navigation_grid_cache.keys(),
              (std::vector<std::string>{"world_shapes|corridor|15", "world_shapes|legacy|15", "world_shapes|office|15",
                                        "world_shapes|lobby|15"}));
}

TEST_F(NavigationTest, StraightLineTestSamplesEvery30Units) {
    auto rt = make_runtime<GridProbe>("world_shapes", "lobby");
    rt->pass_through = true;
    EXPECT_TRUE(rt->segment_is_clear({100, 300}, {165, 300}, 15, "lobby"));
    // 65 units need three steps of at most 30, each 65 / 3 long. The start is not sampled, the end
    // is.
    ASSERT_EQ(rt->tested.size(), 3u);
    EXPECT_NEAR(rt->tested[0].first.x, 100 + 65 / 3.0, 1e-3);
    EXPECT_NEAR(rt->tested[1].first.x, 100 + 130 / 3.0, 1e-3);
    EXPECT_EQ(rt->tested[2].first, Vector2(165, 300));
    rt->tested.clear();
    // Half a unit counts as clear without a single sample.
    EXPECT_TRUE(rt->segment_is_clear({100, 300}, {100.5, 300}, 15, "lobby"));
    EXPECT_TRUE(rt->tested.empty());
    // Through the circle at (800, 300).
    EXPECT_FALSE(rt->segment_is_clear({700, 300}, {900, 300}, 15, "lobby"));
}

TEST_F(NavigationTest, WaypointSearchCases) {
    auto rt = make_runtime<GridProbe>("world_shapes", "lobby");
    // Clear line: the target itself, no grid.
    rt->lines_clear = true;
    EXPECT_EQ(rt->navigation_waypoint(centre(0, 0), centre(5, 5), 15, "lobby"), centre(5, 5));
    EXPECT_TRUE(rt->navigation_grid_cache.empty());
    rt->lines_clear = false;

    // Same cell: own position, nothing cached.
    EXPECT_EQ(rt->navigation_waypoint({45, 110}, {75, 140}, 15, "lobby"), Vector2(45, 110));
    EXPECT_TRUE(rt->navigation_step_cache.empty());

    // Open grid: one diagonal step toward the target.
    EXPECT_EQ(rt->navigation_waypoint(centre(0, 0), centre(3, 3), 15, "lobby"), centre(1, 1));
    // A step's key is the grid key followed by the start and target cells.
    EXPECT_TRUE(rt->navigation_step_cache.contains("world_shapes|lobby|15|0,0>3,3"));
}

TEST_F(NavigationTest, NoCornerCutting) {
    auto rt = make_runtime<GridProbe>("world_shapes", "lobby");
    rt->blocked_cells = {{1, 0}};
    // The diagonal would brush the blocked cell (1, 0), so the path goes through (0, 1) instead.
    EXPECT_EQ(rt->navigation_waypoint(centre(0, 0), centre(1, 1), 15, "lobby"), centre(0, 1));
    auto other = make_runtime<GridProbe>("world_shapes", "lobby");
    other->blocked_cells = {{0, 1}};
    EXPECT_EQ(other->navigation_waypoint(centre(0, 0), centre(1, 1), 15, "lobby"), centre(1, 0));
}

TEST_F(NavigationTest, UnreachableTargetsAndClampedCells) {
    auto rt = make_runtime<GridProbe>("world_shapes", "lobby");
    // Target in a blocked cell: toward the reached cell nearest to it, (4, 0).
    rt->blocked_cells = {{5, 0}};
    EXPECT_EQ(rt->navigation_waypoint(centre(0, 0), centre(5, 0), 15, "lobby"), centre(1, 0));

    // Boxed in: own position.
    auto boxed = make_runtime<GridProbe>("world_shapes", "lobby");
    boxed->blocked_cells = {{1, 0}, {0, 1}, {1, 1}};
    // The exact position comes back, not the centre of its cell.
    EXPECT_EQ(boxed->navigation_waypoint({50, 120}, centre(10, 10), 15, "lobby"), Vector2(50, 120));

    // Beyond x 1226 is column 26, below y 677 row 12; left of the field column 0.
    auto edges = make_runtime<GridProbe>("world_shapes", "lobby");
    // (1240 - 38) / 44 is 27.3 and (678 - 105) / 44 is 13.02, both one past the last index, so
    // they clamp to 26 and 12.
    edges->navigation_waypoint(centre(0, 0), {1240, 678}, 15, "lobby");
    EXPECT_TRUE(edges->navigation_step_cache.contains("world_shapes|lobby|15|0,0>26,12"));
    // The start clamps to (0, 0) and the target lies just inside (26, 12), so this call shares the
    // key above and adds no entry.
    edges->navigation_waypoint({20, 90}, {1225, 676}, 15, "lobby");
    EXPECT_TRUE(edges->navigation_step_cache.contains("world_shapes|lobby|15|0,0>26,12"));
    EXPECT_EQ(edges->navigation_step_cache.size(), 1u);
    // A cached step answers without searching again.
    edges->navigation_step_cache.put("world_shapes|lobby|15|0,0>26,12", Array{4, 4});
    EXPECT_EQ(edges->navigation_waypoint(centre(0, 0), {1240, 678}, 15, "lobby"), centre(4, 4));
}

TEST_F(NavigationTest, StepCacheDropsItsOldestStepAt2400) {
    auto rt = make_runtime<GridProbe>("world_shapes", "lobby");
    // One short of the limit: the first search fills the cache to 2400, the second pushes out k0,
    // the oldest.
    for (int i = 0; i < 2399; ++i) rt->navigation_step_cache.put(plume::fmt("k%d", i), Array{0, 0});
    rt->navigation_waypoint(centre(0, 0), centre(3, 3), 15, "lobby");
    EXPECT_EQ(rt->navigation_step_cache.size(), 2400u);
    rt->navigation_waypoint(centre(0, 0), centre(4, 3), 15, "lobby");
    EXPECT_EQ(rt->navigation_step_cache.size(), 2400u);
    EXPECT_FALSE(rt->navigation_step_cache.contains("k0"));
    EXPECT_TRUE(rt->navigation_step_cache.contains("world_shapes|lobby|15|0,0>3,3"));
    EXPECT_TRUE(rt->navigation_step_cache.contains("world_shapes|lobby|15|0,0>4,3"));
}

TEST_F(NavigationTest, FollowingWaypointsWalksAroundAWall) {
    auto rt = make_runtime("world_shapes", "corridor");  // wall x 300..344 from the top down to y 505
    Vector2 pos(200, 150);
    const Vector2 target(450, 150);
    ASSERT_FALSE(rt->segment_is_clear(pos, target, 12.24, "corridor"));
    int steps = 0;
    // The cap of 40 steps ends the loop if the waypoints ever circle.
    for (; steps < 40 && pos != target; ++steps) {
        const Vector2 next = rt->navigation_waypoint(pos, target, 12.24, "corridor");
        ASSERT_NE(next, pos) << "stuck at " << pos.x << "," << pos.y;
        // Each leg must itself be clear, or the walker would clip the wall; the final hop onto the
        // target is exempt.
        ASSERT_TRUE(rt->segment_is_clear(pos, next, 12.24, "corridor") || next == target);
        pos = next;
    }
    EXPECT_EQ(pos, target);
    EXPECT_GT(steps, 3);
}

}  // namespace
