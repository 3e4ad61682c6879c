#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "game/world/world_fixture.hpp"
#include "game/map_library.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

// The chain with the blocking test and the hotel's cars replaceable.
class CollisionProbe : public marrowby::RuntimeChaos {
public:
    std::function<bool(Vector2, double, const std::string&)> blocked_hook;
    std::vector<Vector2> tested;
    bool car_blocks = false;

    MARROWBY_OP_is_position_blocked_in_room {
        tested.push_back(pos);
        if (blocked_hook) return blocked_hook(pos, radius, room_id);
        return RuntimeChaos::is_position_blocked_in_room(pos, radius, room_id);
    }
    MARROWBY_OP_hotel_dynamic_car_blocks {
        (void)radius;
        (void)room_id;
        return car_blocks && pos.x > 600 && pos.x < 700;
    }
};

class CollisionTest : public world_test::WorldResources {};

TEST_F(CollisionTest, TestRadius) {
    auto rt = make_runtime("world_shapes", "lobby");
    const std::pair<double, double> cases[] = {{20, 19.15}, {15, 14.25}, {12, 11.4}, {27, 26.15},
                                               {29, 28.15}, {8, 7.6},    {0.5, 1.0}, {1, 1.0}};
    for (auto [r, t] : cases) EXPECT_NEAR(rt->collision_test_radius(r), t, 1e-9) << r;
}

TEST_F(CollisionTest, PlayFieldBoundsUseTheTestRadius) {
    auto rt = make_runtime("world_no_start", "street");  // a room with no geometry
    struct Case {
        Vector2 pos;
        bool blocked;
    };
    const Case cases[] = {{{39, 300}, false},  {{38.5, 300}, true},  {{300, 106}, false},  {{300, 105.5}, true},
                          {{300, 679}, false}, {{300, 679.5}, true}, {{1241, 300}, false}, {{1241.5, 300}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(rt->is_position_blocked_in_room(c.pos, 1, "street"), c.blocked) << c.pos.x << "," << c.pos.y;
    // The officer: t = 19.15.
    EXPECT_FALSE(rt->is_position_blocked_in_room({57.2f, 300}, 20, "street"));
    EXPECT_TRUE(rt->is_position_blocked_in_room({57.1f, 300}, 20, "street"));
}

TEST_F(CollisionTest, DoorOpeningsOnlyExemptShapeRooms) {
    auto rt = make_runtime<CollisionProbe>("world_shapes", "lobby");
    const Vector2 in_door(640, 128);  // under the top wall, inside the door rect grown by 7
    EXPECT_TRUE(rt->is_point_in_door_opening(in_door, "lobby"));
    EXPECT_TRUE(rt->is_point_in_door_opening({593, 98}, "lobby"));
    EXPECT_FALSE(rt->is_point_in_door_opening({687, 132}, "lobby"));  // right/bottom edges are outside
    EXPECT_FALSE(rt->is_position_blocked_in_room(in_door, 1, "lobby"));
    EXPECT_TRUE(rt->is_position_blocked_in_room({640, 133}, 1, "lobby"));
    // "manual": the same door and wall, no exception.
    EXPECT_TRUE(rt->is_position_blocked_in_room(in_door, 1, "office"));

    // Moving obstacles still block inside the opening.
    rt->mime_walls.push_back(Dictionary{{"room", "lobby"}, {"pos", Vector2(640, 160)}});  // 22 x 148
    EXPECT_TRUE(rt->is_position_blocked_in_room(in_door, 1, "lobby"));
    EXPECT_FALSE(rt->is_position_blocked_in_room(in_door, 1, "legacy"));  // another room's wall
    rt->mime_walls.clear();
    rt->mime_walls.push_back(Dictionary{{"room", "lobby"}, {"pos", Vector2(670, 128)}, {"size", Vector2(10, 10)}});
    EXPECT_FALSE(rt->is_position_blocked_in_room(in_door, 1, "lobby"));     // 665..675 vs 639..641
    EXPECT_FALSE(rt->is_position_blocked_in_room({664, 128}, 1, "lobby"));  // touching is no overlap
    EXPECT_TRUE(rt->is_position_blocked_in_room({664.5, 128}, 1, "lobby"));

    rt->mime_walls.clear();
    rt->car_blocks = true;
    EXPECT_FALSE(rt->is_position_blocked_in_room(in_door, 1, "lobby"));  // cars only in the hotel job
    rt->selected_game_mode = "unarmed";
    rt->selected_map = "grand_hotel";
    std::filesystem::copy(maps_dir() / "world_shapes", maps_dir() / "grand_hotel",
                          std::filesystem::copy_options::recursive);
    EXPECT_FALSE(rt->is_position_blocked_in_room({800, 400}, 1, "lobby"));
    EXPECT_TRUE(rt->is_position_blocked_in_room(in_door, 1, "lobby"));
}

TEST_F(CollisionTest, VisualInsetsByName) {
    auto rt = make_runtime("world_shapes", "lobby");
    const Array colliders = rt->get_room_colliders("lobby");
    auto named = [&](const std::string& name) {
        for (const auto& c : colliders)
            if (c.is_dictionary() && c.dict().get("name", "").as_string() == name) return c.dict();
        return Dictionary();
    };
    struct Case {
        const char* name;
        double inset;
        Rect2 effective;
    };
    const Case cases[] = {
        {"Walk_In_Cooler", 3, {303, 303, 34, 54}},  {"cooler", 3, {400, 300, 8, 100}},
        {"top_wall_cooler", 0, {450, 300, 40, 60}}, {"pool_edge", 4, {504, 504, 92, 12}},
        {"pool_edge_2", 0, {650, 500, 100, 20}},    {"top_wall", 0, {38, 105, 1204, 40}},
    };
    for (const Case& c : cases) {
        const Dictionary col = named(c.name);
        ASSERT_FALSE(col.empty()) << c.name;
        EXPECT_EQ(rt->collider_visual_inset(col), c.inset) << c.name;
        EXPECT_EQ(rt->effective_rect_collider(col), c.effective) << c.name;
    }
    EXPECT_EQ(rt->collider_visual_inset(Dictionary{{"name", "Old_BOOKSHELF"}}), 3);
    EXPECT_EQ(rt->collider_visual_inset(Dictionary{{"name", "LIQUOR_SHELF_3"}}), 3);
    EXPECT_EQ(rt->collider_visual_inset(Dictionary()), 0);

    // The inset is taken before the radius; the margin keeps square corners.
    const Dictionary cooler = named("Walk_In_Cooler");
    EXPECT_FALSE(rt->collider_blocks_point(cooler, {302.5, 330}, 0));
    EXPECT_TRUE(rt->collider_blocks_point(cooler, {302.5, 330}, 1));
    EXPECT_TRUE(rt->collider_blocks_point(cooler, {302, 302}, 1));
    EXPECT_FALSE(rt->collider_blocks_point(cooler, {338, 330}, 1));  // 303 + 34 + 1 is outside
}

TEST_F(CollisionTest, CircleAndPolygonShapes) {
    auto rt = make_runtime("world_shapes", "lobby");
    const Dictionary circle{{"shape", "circle"}, {"center", Array{800, 300}}, {"radius", 30}};
    EXPECT_TRUE(rt->collider_blocks_point(circle, {835, 300}, 5));
    EXPECT_FALSE(rt->collider_blocks_point(circle, {836, 300}, 5));
    EXPECT_FALSE(
        rt->collider_blocks_point(Dictionary{{"shape", "circle"}, {"center", Array{5}}, {"radius", 300}}, {5, 5}, 10));

    const Dictionary tri{{"shape", "polygon"},
                         {"points", Array{Array{900, 400}, Array{1000, 400}, "skip", Array{950, 500}}}};
    EXPECT_TRUE(rt->collider_blocks_point(tri, {950, 450}, 0));
    EXPECT_TRUE(rt->collider_blocks_point(tri, {950, 400}, 0));  // on an edge
    EXPECT_TRUE(rt->collider_blocks_point(tri, {900, 400}, 0));  // a corner
    EXPECT_TRUE(rt->collider_blocks_point(tri, {950, 395}, 5));
    EXPECT_FALSE(rt->collider_blocks_point(tri, {950, 395}, 4));
    // The closing edge (950,500)->(900,400) counts too.
    EXPECT_TRUE(rt->collider_blocks_point(tri, {920, 450}, 6));
    EXPECT_FALSE(rt->collider_blocks_point(tri, {910, 460}, 1));
    EXPECT_FALSE(rt->collider_blocks_point(
        Dictionary{{"shape", "polygon"}, {"points", Array{Array{100, 100}, Array{1200, 600}}}}, {650, 350}, 50));
    // An unknown shape is a rectangle.
    EXPECT_TRUE(rt->collider_blocks_point(Dictionary{{"shape", "blob"}, {"rect", Array{0, 0, 10, 10}}}, {5, 5}, 0));
}

TEST_F(CollisionTest, LegacyRectanglesActAsRectangleColliders) {
    auto rt = make_runtime("world_shapes", "legacy");
    const Array colliders = rt->get_room_colliders("legacy");
    ASSERT_EQ(colliders.size(), 2u);
    EXPECT_EQ(colliders[0],
              plume::Variant(Dictionary{{"name", "legacy"}, {"shape", "rect"}, {"rect", Array{400, 400, 100, 100}}}));
    // Containment of the grown rectangle in "shapes_v2" vs. square overlap in "manual".
    EXPECT_TRUE(rt->is_position_blocked_in_room({399, 450}, 1, "legacy"));
    EXPECT_FALSE(rt->is_position_blocked_in_room({399, 450}, 1, "office"));
    EXPECT_TRUE(rt->is_position_blocked_in_room({399.5, 450}, 1, "office"));
    EXPECT_FALSE(rt->is_position_blocked_in_room({501, 450}, 1, "legacy"));  // grown right edge is outside
    EXPECT_FALSE(rt->is_position_blocked_in_room({200, 300}, 1, "legacy"));
}

TEST_F(CollisionTest, AReplacedMapIsSeenAndACopyChangesNothing) {
    // The shapes are read once per room; only a new document for the map brings new ones.
    auto rt = make_runtime("world_shapes", "corridor");
    EXPECT_FALSE(rt->is_position_blocked({900, 300}, 20));
    Dictionary map = rt->map_lib->get_map("world_shapes").duplicate();
    Dictionary room = map["rooms"].as_dictionary()["corridor"].as_dictionary();
    room["colliders"].as_array().push_back(Dictionary{{"rect", Array{880, 280, 40, 40}}});
    // Neither the copy nor the colliders get_room_colliders hands out reach the loaded room.
    rt->get_room_colliders("corridor").push_back(Dictionary{{"rect", Array{880, 280, 40, 40}}});
    EXPECT_FALSE(rt->is_position_blocked({900, 300}, 20));
    EXPECT_EQ(rt->get_room_colliders("corridor").size() + 1, room["colliders"].as_array().size());

    rt->map_lib->inject_map_for_tests("world_shapes", map);
    EXPECT_TRUE(rt->is_position_blocked({900, 300}, 20));
    room.set("collision_mode", "manual");  // no "collisions": nothing blocks
    room.set("doors", Array{Dictionary{{"rect", Array{880, 280, 40, 40}}}});
    rt->map_lib->inject_map_for_tests("world_shapes", map);
    EXPECT_FALSE(rt->is_position_blocked({900, 300}, 20));
    EXPECT_TRUE(rt->is_point_in_door_opening({875, 275}, "corridor"));
}

TEST_F(CollisionTest, AlphaRoomsSampleFivePoints) {
    plume::Image img = plume::Image::create(128, 72);
    paint(img, {710, 300, 50, 100}, 255);  // beside the door opening (593..707)
    paint(img, {200, 500, 100, 100}, 30);  // 0.1176: never blocks
    paint(img, {400, 500, 100, 100}, 31);  // 0.1216
    write_layer("world_alpha", "struct_room", "structures", img);
    write_layer("world_alpha", "fallback_room", "structures", img);
    auto rt = make_runtime("world_alpha", "struct_room");
    EXPECT_FALSE(rt->is_position_blocked_in_room({690, 350}, 20, "struct_room"));
    // Centre in the opening, but the +x sample (713.02) lies outside it over solid pixels.
    EXPECT_TRUE(rt->is_position_blocked_in_room({700, 350}, 20, "struct_room"));
    EXPECT_FALSE(rt->is_position_blocked_in_room({250, 550}, 20, "struct_room"));
    EXPECT_TRUE(rt->is_position_blocked_in_room({450, 550}, 20, "struct_room"));
    // A side sample alone blocks: 0.68 * 19.15 = 13.02 reaches 400 from 387.
    EXPECT_TRUE(rt->is_position_blocked_in_room({387, 550}, 20, "struct_room"));
    EXPECT_FALSE(rt->is_position_blocked_in_room({386, 550}, 20, "struct_room"));
    // Small bodies sample at least 3 away.
    EXPECT_TRUE(rt->is_position_blocked_in_room({397.5, 550}, 1, "struct_room"));

    // "collision_mask" without a mask reads "structures"; a room without images blocks nothing.
    EXPECT_TRUE(rt->is_position_blocked_in_room({450, 550}, 20, "fallback_room"));
    EXPECT_FALSE(rt->is_position_blocked_in_room({450, 550}, 20, "bare_room"));
}

TEST_F(CollisionTest, ResolveMovesInSubStepsAndSlides) {
    auto probe = make_runtime<CollisionProbe>("world_shapes", "corridor");
    probe->blocked_hook = [](Vector2, double, const std::string&) { return false; };
    EXPECT_EQ(probe->resolve_map_collision({100, 300}, {112, 300}, 20), Vector2(112, 300));
    ASSERT_EQ(probe->tested.size(), 3u);
    EXPECT_EQ(probe->tested[0], Vector2(104, 300));
    EXPECT_EQ(probe->tested[1], Vector2(108, 300));
    probe->tested.clear();
    EXPECT_EQ(probe->resolve_map_collision({100, 300}, {100.005f, 300}, 20), Vector2(100, 300));
    EXPECT_TRUE(probe->tested.empty());

    auto rt = make_runtime("world_shapes", "corridor");  // wall x 300..344 from the top to y 505
    const Vector2 slid = rt->resolve_map_collision({290, 300}, {310, 320}, 1);
    EXPECT_NEAR(slid.x, 296.667, 1e-3);
    EXPECT_NEAR(slid.y, 320, 1e-3);
    // Into the play field's top-left corner: slides along y, then stops.
    const Vector2 corner = rt->resolve_map_collision({50, 120}, {30, 100}, 1);
    EXPECT_NEAR(corner.x, 40, 1e-3);
    EXPECT_NEAR(corner.y, 106.667, 1e-3);
    EXPECT_FALSE(rt->is_position_blocked(corner, 1));
    // A body never ends inside the wall, however far it is pushed.
    const Vector2 pushed = rt->resolve_map_collision({250, 300}, {450, 300}, 20);
    EXPECT_LT(pushed.x, 300 - 19.15 + 0.01);
    EXPECT_GT(pushed.x, 300 - 19.15 - 5.01);
    // Garbage from outside never hangs the move or puts the body anywhere blocked.
    EXPECT_EQ(rt->resolve_map_collision({250, 300}, {INFINITY, 300}, 20), Vector2(250, 300));
    EXPECT_FALSE(rt->is_position_blocked(rt->resolve_map_collision({250, 300}, {1e30f, 300}, 20), 20));
    EXPECT_FALSE(rt->segment_is_clear({250, 300}, {1e30f, 1e30f}, 20, "corridor"));
}

// Both coordinates equal, a NaN matching a NaN.
bool same_point(Vector2 a, Vector2 b) {
    auto same = [](float u, float v) { return (std::isnan(u) && std::isnan(v)) || u == v; };
    return same(a.x, b.x) && same(a.y, b.y);
}

TEST_F(CollisionTest, NonFiniteMovesLeaveTheBodyWhereItWasWithoutATest) {
    auto rt = make_runtime<CollisionProbe>("world_shapes", "corridor");
    const float nan = NAN, inf = INFINITY;
    const struct {
        const char* what;
        Vector2 from, to;
    } cases[] = {
        {"NaN target", {250, 300}, {nan, 300}},
        {"infinite target", {250, 300}, {250, -inf}},
        {"NaN position", {nan, 300}, {260, 300}},
        {"infinite position", {250, inf}, {260, 300}},
        {"infinite position and target", {inf, inf}, {inf, inf}},
        {"a move too long for a float", {-3e38f, 300}, {3e38f, 300}},
    };
    for (const auto& c : cases) {
        rt->tested.clear();
        EXPECT_TRUE(same_point(rt->resolve_map_collision(c.from, c.to, 20), c.from)) << c.what;
        EXPECT_TRUE(rt->tested.empty()) << c.what;
    }
    // Placing a body at no real point still finds it a free one.
    const Vector2 placed = rt->find_safe_room_position("corridor", {nan, nan}, 20);
    EXPECT_TRUE(placed.is_finite());
    EXPECT_FALSE(rt->is_position_blocked_in_room(placed, 20, "corridor"));
}

TEST_F(CollisionTest, NearbyOpenPosition) {
    auto rt = make_runtime<CollisionProbe>("world_shapes", "lobby");
    rt->blocked_hook = [](Vector2 p, double, const std::string&) { return p.x < 500; };
    EXPECT_EQ(rt->find_nearby_open_position({480, 300}, 20, Array{"x", Vector2(100, 100), Vector2(600, 100)}),
              Vector2(600, 100));
    EXPECT_EQ(rt->tested.size(), 2u);  // no ring was tried
    // First ring point toward +x.
    EXPECT_EQ(rt->find_nearby_open_position({480, 300}, 20), Vector2(502, 300));
    rt->blocked_hook = [](Vector2, double, const std::string&) { return true; };
    rt->tested.clear();
    EXPECT_EQ(rt->find_nearby_open_position({480, 300}, 20), Vector2(480, 300));
    EXPECT_EQ(rt->tested.size(), 80u);
}

TEST_F(CollisionTest, SafeRoomPosition) {
    auto rt = make_runtime<CollisionProbe>("world_no_start", "street");
    const Vector2 clamped = rt->find_safe_room_position("street", {10, 10}, 20);
    EXPECT_NEAR(clamped.x, 58.15, 1e-4);
    EXPECT_NEAR(clamped.y, 125.15, 1e-4);

    // Everything blocked: the clamped base, after 240 ring points and the 629-point scan.
    rt->blocked_hook = [](Vector2, double, const std::string&) { return true; };
    rt->tested.clear();
    const Vector2 stuck = rt->find_safe_room_position("street", {2000, 2000}, 20);
    EXPECT_NEAR(stuck.x, 1242 - 20.15, 1e-4);
    EXPECT_NEAR(stuck.y, 680 - 20.15, 1e-4);
    EXPECT_EQ(rt->tested.size(), 1u + 240u + 629u);

    // Only a far corner free: the nearest point of the 32-unit scan.
    rt->blocked_hook = [](Vector2 p, double, const std::string&) { return !(p.x > 1000 && p.y > 600); };
    const Vector2 far = rt->find_safe_room_position("street", {100, 200}, 20);
    EXPECT_NEAR(far.x, 1019.15, 1e-3);
    EXPECT_NEAR(far.y, 606.15, 1e-3);

    // In the real lobby, a base inside the circle lands on a nearby free ring point.
    auto lobby = make_runtime("world_shapes", "lobby");
    const Vector2 out = lobby->find_safe_room_position("lobby", {800, 300}, 20);
    EXPECT_FALSE(lobby->is_position_blocked_in_room(out, 20, "lobby"));
    EXPECT_LE(out.distance_to({800, 300}), 56.01f);
}

}  // namespace
