// Collision and navigation of the authority world on the authored yard map.
#include <gtest/gtest.h>

#include <cmath>

#include "authority_fixture.hpp"
#include "plume/json.hpp"

namespace marrowby::authority::testing {
namespace {

using plume::Dictionary;
using plume::Vector2;

// Pins how the authority world answers questions of space: whether a circle is blocked, where a
// body may stand, where enemies enter, how a move slides along a wall and which way leads around
// it. The tests call these operations directly on the fixture's world and compare the answers with
// numbers worked out from the yard map. Results of the larger operations, such as safe positions,
// entries, slides and waypoints, are checked in turn with the blocked and segment tests.
// Configuring the world again restarts its generator and empties its navigation caches, and two
// tests rely on that.
class AuthorityCollision : public AuthorityWorldTest {};

// The play field runs from x 38 to 1242 and from y 105 to 680, and a circle that just touches its
// edge is still free: 58 - 20 = 38 passes, 57 - 20 = 37 does not. A door opening wins over the
// wall it cuts, and the older rectangles count just where a room has no colliders.
TEST_F(AuthorityCollision, BlockedPositionFollowsTheRulesInOrder) {
    struct Case {
        const char* room;
        float x, y;
        double radius;
        bool blocked;
        const char* why;
    };
    // The inset goes by the collider's name, whatever its case, and is taken off before the radius
    // is added. For the cooler a bare point at x = 181 is free, but with radius 2 it reaches 183,
    // inside the shrunk edge, and is blocked.
    const Case cases[] = {
        {"office", 57, 200, 20, true, "the circle crosses x = 38"},
        {"office", 58, 200, 20, false, "the circle touches x = 38"},
        {"office", 1222, 200, 20, false, "touches the right edge"},
        {"office", 1223, 200, 20, true, "crosses the right edge"},
        {"office", 300, 660, 20, false, "touches the bottom edge"},
        {"office", 300, 660.5f, 20, true, "crosses the bottom edge"},
        {"yard", 1230, 400, 0, false, "door opening over the right wall"},
        {"yard", 1230, 352, 0, true, "just above the opening grown by 7"},
        {"yard", 1230, 353, 0, false, "top edge of the opening grown by 7"},
        {"yard", 1230, 300, 0, true, "the right wall beside the door"},
        {"hall", 45, 400, 5, false, "door opening over the left wall"},
        {"yard", 300, 343, 4, true, "circle: 43 from the centre, 40 + 4"},
        {"yard", 300, 345, 4, false, "circle: 45 from the centre"},
        {"yard", 950, 230, 0, true, "inside the polygon"},
        {"yard", 950, 195, 6, true, "5 from the polygon's edge"},
        {"yard", 950, 190, 6, false, "10 from the polygon's edge"},
        {"yard", 181, 520, 0, false, "cooler inset by 3"},
        {"yard", 183, 520, 0, true, "cooler's shrunk left edge is inside"},
        {"yard", 181, 520, 2, true, "the shrunk cooler grown by the radius"},
        {"yard", 401, 535, 0, false, "liquor shelf in mixed case inset by 3"},
        {"yard", 403, 535, 0, true, "shelf's shrunk left edge"},
        {"yard", 477, 535, 0, false, "shelf's shrunk right edge is outside"},
        {"yard", 476.5f, 535, 0, true, "just inside the shrunk right edge"},
        {"yard", 802, 500, 0, false, "pool edge inset by 4"},
        {"yard", 805, 500, 0, true, "inside the shrunk pool edge"},
        {"yard", 1100.5f, 250.5f, 0, true, "an 8 by 8 cooler is not shrunk"},
        {"yard", 300, 128, 4, true, "walls have no inset"},
        {"yard", 300, 130, 4, false, "below the top wall grown by 4"},
        {"office", 550, 350, 0, true, "no colliders: the older rectangles"},
        {"office", 499, 350, 0, false, "beside the older rectangle"},
        {"bunker", 100, 400, 0, false, "colliders present: the older rectangles are ignored"},
        {"nowhere", 1230, 400, 0, false, "an unknown room is the start room"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world()._map_position_blocked(c.room, Vector2(c.x, c.y), c.radius), c.blocked)
            << c.room << " (" << c.x << ", " << c.y << ") r " << c.radius << ": " << c.why;
    // The opening grown by 7 includes its own edge, so 1215 is in the door and 1214 is not.
    EXPECT_TRUE(world()._point_in_room_door("yard", Vector2(1215, 400)));
    EXPECT_FALSE(world()._point_in_room_door("yard", Vector2(1214, 400)));
    // Ordered comparisons with NaN are false, so bounds checks that look for "outside" would let
    // it pass. A position that is not a number has to count as blocked.
    EXPECT_TRUE(world()._map_position_blocked("yard", Vector2(NAN, 400), 0));
}

// Without a map there are no rooms and no colliders, but the field's edges still hold: at x = 40 a
// radius of 20 reaches 20, well left of 38.
TEST_F(AuthorityCollision, AMapThatCannotBeLoadedBlocksOnlyOutsideThePlayField) {
    world().configure("lobby-1", Dictionary{{"map", "no_such_map"}}, 7);
    EXPECT_FALSE(world()._map_position_blocked("yard", Vector2(640, 400), 20));
    EXPECT_TRUE(world()._map_position_blocked("yard", Vector2(40, 400), 20));
    EXPECT_FALSE(world()._room_exists("parking_lot"));
}

// The probe is the point (100, 100) with radius 0.5. A circle without a radius acts as a bare
// point, and touching counts: a centre 0.5 away blocks, one 1 away does not. A polygon drops its
// malformed points and needs three good ones, so two points do not block even though their line
// runs through the probe. A record without a shape is read as a rectangle.
TEST_F(AuthorityCollision, ColliderRecordsThatCannotBlock) {
    struct Case {
        const char* json;
        bool blocked;
    };
    const Case cases[] = {
        {R"({"shape": "circle", "center": [5], "radius": 300})", false},
        {R"({"shape": "circle", "center": [100, 101]})", false},
        {R"({"shape": "circle", "center": [100, 100.5]})", true},
        {R"({"shape": "circle", "center": [100, 100], "radius": 1})", true},
        {R"({"shape": "polygon", "points": [[0, 0], [300, 300], "x"]})", false},
        {R"({"shape": "polygon", "points": [[0, 0], [300, 0], [5], [0, 300]]})", true},
        {R"({"rect": [90, 90, 20, 20]})", true},
        {R"({"shape": "rect", "rect": [1, 2, 3]})", false},
    };
    for (const Case& c : cases) {
        const Dictionary collider = plume::json_parse_value(c.json).as_dictionary();
        EXPECT_EQ(world()._map_collider_blocks(collider, Vector2(100, 100), 0.5), c.blocked) << c.json;
    }
}

TEST_F(AuthorityCollision, SafePositionSearchesRingsThenSpawnThenGivesUp) {
    // Free: the base itself; off the field: clamped with a margin of radius + 1.
    EXPECT_EQ(world()._safe_map_position("yard", Vector2(640, 430), 20), Vector2(640, 430));
    // The margin is 21, one more than the radius, so the corner becomes (38 + 21, 105 + 21) = (59,
    // 126).
    EXPECT_EQ(world()._safe_map_position("office", Vector2(0, 0), 20), Vector2(59, 126));
    // Inside the circle: the first free ring point, no farther than the widest ring.
    const Vector2 out = world()._safe_map_position("yard", Vector2(300, 300), 20);
    // The base is the centre of a circle of radius 40, so a body of radius 20 has to move about 60
    // units before it is free.
    EXPECT_FALSE(world()._map_position_blocked("yard", out, 20));
    EXPECT_LE(out.distance_to(Vector2(300, 300)), 210.5f);
    // A block wider than every ring: the spawn, else the blocked point itself.
    EXPECT_EQ(world()._safe_map_position("bunker", Vector2(800, 400), 20), Vector2(100, 400));
    // The result can therefore still be blocked, when the spawn is no better than the point asked
    // for. A caller that needs a free spot has to test it.
    EXPECT_EQ(world()._safe_map_position("sealed", Vector2(800, 400), 20), Vector2(800, 400));
    EXPECT_EQ(world()._starting_position(), Vector2(640, 430));
}

// Three sources are tried in order: authored points, doors, then random spots. Each part of the
// test uses a room where the earlier sources yield nothing.
TEST_F(AuthorityCollision, EnemiesEnterAwayFromTheAnchor) {
    // Authored points: the far ones only, drawn from the world's generator.
    const Vector2 anchor(150, 200);
    // The choice among the far points is random, so one draw could miss a bad point; thirty draws
    // make that unlikely.
    for (int i = 0; i < 30; ++i) {
        const Vector2 p = world()._enemy_entry_position("yard", anchor, 18);
        EXPECT_GE(p.distance_to(anchor), 230.0f);
        // 12.96 is 0.72 * 18, the radius an ordinary enemy of size 18 navigates with, which is
        // smaller than its body.
        EXPECT_FALSE(world()._map_position_blocked("yard", p, 12.96));
    }
    // No authored points: a spot 54 units inside a door far enough from the anchor.
    const Vector2 by_door = world()._enemy_entry_position("hall", Vector2(100, 400), 18);
    // The anchor at (100, 400) stands next to the hall's left door, which leaves the right one,
    // centred here.
    const Vector2 door_centre(1232, 400);
    // (640, 392.5) is the middle of the play field, so the enemy steps inward from the door. The
    // result is about (1178.0, 399.3).
    const Vector2 expected = door_centre + (Vector2(640, 392.5f) - door_centre).normalized() * 54.0f;
    EXPECT_NEAR(by_door.x, expected.x, 0.01);
    EXPECT_NEAR(by_door.y, expected.y, 0.01);
    // Random tries repeat with the seed.
    world().configure("lobby-1", Dictionary{{"map", YARD_MAP}}, 99);
    const Vector2 first = world()._enemy_entry_position("vault", Vector2(100, 400), 18);
    // Configuring with the same seed puts the generator back at its start. Without this the second
    // call would draw later numbers and could land elsewhere.
    world().configure("lobby-1", Dictionary{{"map", YARD_MAP}}, 99);
    EXPECT_EQ(world()._enemy_entry_position("vault", Vector2(100, 400), 18), first);
}

TEST_F(AuthorityCollision, SegmentsAndSlidingMoves) {
    EXPECT_TRUE(world()._segment_clear("yard", Vector2(100, 640), Vector2(1050, 640), 2));
    EXPECT_FALSE(world()._segment_clear("yard", Vector2(400, 400), Vector2(800, 400), 2));
    EXPECT_FALSE(world()._segment_clear("yard", Vector2(400, 400), Vector2(NAN, 400), 2));
    // Against the inner wall: x stops at the wall grown by the radius, y goes on.
    const Vector2 slid = world()._move_in_room("yard", Vector2(580, 400), Vector2(40, 30), 10);
    EXPECT_LT(slid.x, 590.0f);
    EXPECT_GT(slid.x, 585.0f);
    EXPECT_NEAR(slid.y, 430.0f, 0.01);
    // Blocked sub-steps do not end the move: along the wall's end and past it.
    const Vector2 past = world()._move_in_room("yard", Vector2(585, 600), Vector2(60, -12), 10);
    EXPECT_NEAR(past.x, 645.0f, 0.01);
    EXPECT_FALSE(world()._map_position_blocked("yard", past, 10));
}

TEST_F(AuthorityCollision, WaypointsLeadAroundWallsAndAreCached) {
    // A clear line gives the target, even in the strip below the grid.
    EXPECT_EQ(world()._navigation_waypoint("vault", Vector2(640, 670), Vector2(900, 672), 4), Vector2(900, 672));
    // A clear line is answered before any grid is built, so open rooms cost no grid.
    EXPECT_EQ(world().navigation_grid_count(), 0u);

    const Vector2 target(800, 400);
    Vector2 pos(500, 400);
    const Vector2 first = world()._navigation_waypoint("yard", pos, target, 10);
    EXPECT_NE(first, target);
    // A waypoint must be reachable in a straight line at the asker's radius, or the enemy
    // following it would run into the wall it is meant to avoid.
    EXPECT_TRUE(world()._segment_clear("yard", pos, first, 10));
    EXPECT_EQ(world().navigation_grid_count(), 1u);
    EXPECT_EQ(world().navigation_step_count(), 1u);
    EXPECT_EQ(world()._navigation_waypoint("yard", pos, target, 10), first);
    // The repeated question is answered from the cache: same waypoint, no new entry.
    EXPECT_EQ(world().navigation_step_count(), 1u);
    // Following the waypoints reaches the target.
    int steps = 0;
    while (pos != target && steps++ < 80) pos = world()._navigation_waypoint("yard", pos, target, 10);
    // Exact equality works because the target itself is returned once the line to it is clear. The
    // limit of 80 steps turns a route that circles into a failure, not a hang.
    EXPECT_EQ(pos, target);
    // Radii 10 and 12 share the grid of radius 12.
    world()._navigation_waypoint("yard", Vector2(500, 300), target, 12);
    EXPECT_EQ(world().navigation_grid_count(), 1u);

    // Boxed in: its own position. A target inside an obstacle: a step toward it.
    EXPECT_EQ(world()._navigation_waypoint("sealed", Vector2(640, 430), Vector2(900, 430), 10), Vector2(640, 430));
    const Vector2 toward = world()._navigation_waypoint("yard", Vector2(700, 150), Vector2(950, 230), 10);
    EXPECT_NE(toward, Vector2(700, 150));
    EXPECT_NE(toward, Vector2(950, 230));

    // Grids and steps belong to the map they were built from, so configuring must drop both.
    world().configure("lobby-2", Dictionary{{"map", YARD_MAP}}, 5);
    EXPECT_EQ(world().navigation_grid_count(), 0u);
    EXPECT_EQ(world().navigation_step_count(), 0u);
}

// The pocket's inside runs from x 198 to 294 and y 265 to 361, which is 96 by 96, or three cells
// of 32 each way. These are columns 5 to 7 and rows 5 to 7.
TEST_F(AuthorityCollision, StepCacheIsEmptiedPastItsBound) {
    // A pocket of three by three cells: every goal outside it is unreachable, so each search stays
    // small and every start and goal pair is a route of its own.
    const char* pocket = R"({"start_room": "pocket", "rooms": {"pocket": {"colliders": [
        {"name": "pocket_top", "rect": [188, 255, 116, 10]}, {"name": "pocket_bottom", "rect": [188, 361, 116, 10]},
        {"name": "pocket_left", "rect": [188, 255, 10, 116]}, {"name": "pocket_right", "rect": [294, 255, 10, 116]}]}}})";
    world().map_library().inject_map_for_tests("pocket", plume::json_parse_value(pocket).as_dictionary());
    world().configure("lobby-1", Dictionary{{"map", "pocket"}}, 3);
    size_t most = 0;
    bool emptied = false;
    for (int start_row = 5; start_row <= 7 && !emptied; ++start_row)
        for (int start_col = 5; start_col <= 7 && !emptied; ++start_col)
            for (int goal = 0; goal < GRID_COLUMNS * GRID_ROWS && !emptied; ++goal) {
                const size_t before = world().navigation_step_count();
                const Vector2 from(38 + (start_col + 0.5f) * 32, 105 + (start_row + 0.5f) * 32);
                // The goal counts cells row by row. Cell GRID_COLUMNS + 2 is column 2, row 1, with
                // its centre at (118, 153).
                const Vector2 to(38 + (goal % GRID_COLUMNS + 0.5f) * 32, 105 + (goal / GRID_COLUMNS + 0.5f) * 32);
                world()._navigation_waypoint("pocket", from, to, 2);
                most = std::max(most, world().navigation_step_count());
                // The call that finds the cache full must leave it at zero, which means its own
                // answer is not kept either. Setting the flag ends all three loops.
                emptied = before == STEP_CACHE_LIMIT && world().navigation_step_count() == 0;
            }
    EXPECT_TRUE(emptied);
    EXPECT_EQ(most, STEP_CACHE_LIMIT);
}

// Distance is counted in doors. From the yard the vault is two doors away through the hall and the
// office one, so the officer in the office wins until disconnected. The result is empty when
// nobody can be pursued or the enemy is already in the officer's room.
TEST_F(AuthorityCollision, PursuitHeadsForTheNearestOccupiedRoom) {
    EXPECT_TRUE(world()._pursuit_exit("yard").empty());
    join(1, Vector2(640, 430)).room = "vault";
    EXPECT_EQ(world()._pursuit_exit("yard").get_string("to_room"), "hall");
    join(2, Vector2(640, 430)).room = "office";
    EXPECT_EQ(world()._pursuit_exit("yard").get_string("to_room"), "office");
    // Only players who can act count.
    world().set_player_connected(2, false);
    EXPECT_EQ(world()._pursuit_exit("yard").get_string("to_room"), "hall");
    EXPECT_EQ(world()._pursuit_exit("hall").get_string("to_room"), "vault");
    EXPECT_TRUE(world()._pursuit_exit("vault").empty());
}

TEST_F(AuthorityCollision, SmallOperations) {
    EXPECT_EQ(world()._clamp_position(Vector2(0, 900)), Vector2(38, 680));
    EXPECT_EQ(world()._clamp_position(Vector2(1300, 10)), Vector2(1242, 105));
    // A NaN coordinate falls to the lower bound, so the result can always be used as a position.
    EXPECT_EQ(world()._clamp_position(Vector2(NAN, 400)), Vector2(38, 400));
    EXPECT_TRUE(world()._room_exists("office"));
    // This check does not fall back to the start room, unlike the blocked test, which reads
    // "nowhere" as the yard.
    EXPECT_FALSE(world()._room_exists("nowhere"));
    struct Case {
        Dictionary enemy;
        double radius;
    };
    // An ordinary enemy takes 0.72 of its radius with a floor of 8: 5 gives 3.6, raised to 8. A
    // boss takes 0.42, held between 15 and 22: 18 gives 7.56, raised to 15, and 80 gives 33.6, cut
    // to 22. A missing radius counts as 18, and NaN ends at the floor.
    const Case cases[] = {
        {Dictionary{}, 0.72 * 18},
        {Dictionary{{"radius", 5.0}}, 8},
        {Dictionary{{"radius", 30.0}}, 0.72 * 30},
        {Dictionary{{"radius", 18.0}, {"boss", true}}, 15},
        {Dictionary{{"radius", 45.0}, {"boss", true}}, 0.42 * 45},
        {Dictionary{{"radius", 80.0}, {"boss", true}}, 22},
        {Dictionary{{"radius", NAN}}, 8},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(world()._enemy_navigation_radius(Enemy::from_record(c.enemy)), c.radius, 1e-9);
}

}  // namespace
}  // namespace marrowby::authority::testing
