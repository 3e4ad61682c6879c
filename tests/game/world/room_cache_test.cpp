#include <gtest/gtest.h>

#include <string>

#include "game/world/world_fixture.hpp"
#include "plume/json.hpp"

namespace {

using Cache = marrowby::MarrowbyMapLibrary::Cache;
using plume::Array;
using plume::Dictionary;
using plume::Vector2;

constexpr int kMaps = 50, kRoomsPerMap = 10;

std::string map_id(int m) { return "walk_" + std::to_string(m); }
std::string room_id(int r) { return "room_" + std::to_string(r); }
// Each room has one pillar of its own, somewhere no other room of the map has one.
Vector2 pillar_of(int m, int r) { return Vector2(100 + 100 * r, 150 + 10 * (m % 40)); }

class RoomCacheWalk : public world_test::WorldResources {
protected:
    void SetUp() override {
        WorldResources::SetUp();
        const plume::Image layer = plume::Image::create(8, 8, plume::Color(1, 1, 1, 1));
        for (int m = 0; m < kMaps; ++m) {
            Dictionary rooms;
            for (int r = 0; r < kRoomsPerMap; ++r) {
                const Vector2 p = pillar_of(m, r);
                rooms.set(room_id(r),
                          Dictionary{{"collision_mode", "shapes_v2"},
                                     {"colliders", Array{Dictionary{{"rect", Array{p.x - 10, p.y - 10, 20, 20}}}}}});
                // Every other room has a ground picture; the rest are missing layers.
                if (r % 2 == 0) write_layer(map_id(m), room_id(r), "ground", layer);
            }
            write_map(map_id(m), plume::json_write(Dictionary{{"start_room", room_id(0)}, {"rooms", rooms}}));
        }
    }
};

TEST_F(RoomCacheWalk, FiveHundredRoomsLevelOffAtTheBoundsAndTheRecentStayHits) {
    auto rt = make_runtime("walk_0", "room_0");
    marrowby::MarrowbyMapLibrary& lib = *rt->map_lib;
    const Cache caches[] = {Cache::Maps, Cache::Textures, Cache::CollisionImages, Cache::Derived};
    plume::Dictionary last_grid;
    for (int m = 0; m < kMaps; ++m) {
        rt->selected_map = map_id(m);
        for (int r = 0; r < kRoomsPerMap; ++r) {
            const std::string room = room_id(r);
            // The right room answers, however much was dropped before it.
            ASSERT_TRUE(rt->is_position_blocked_in_room(pillar_of(m, r), 5, room)) << map_id(m) << "/" << room;
            ASSERT_FALSE(rt->is_position_blocked_in_room(pillar_of(m, (r + 1) % kRoomsPerMap), 5, room));
            ASSERT_EQ(lib.get_room_texture(map_id(m), room, "ground") != nullptr, r % 2 == 0);
            (void)lib.get_room_collision_image(map_id(m), room);
            last_grid = rt->get_navigation_grid(room, 15);
            for (Cache c : caches) ASSERT_LE(lib.cache_size(c), lib.cache_bound(c));
            ASSERT_LE(rt->navigation_grid_cache.size(), rt->navigation_grid_cache.capacity());
        }
    }
    for (Cache c : caches) EXPECT_EQ(lib.cache_size(c), lib.cache_bound(c));
    EXPECT_EQ(rt->navigation_grid_cache.size(), rt->navigation_grid_cache.capacity());
    // The pictures held are those of the bound alone. Each room asks for two layers, its ground
    // (every other room has one) and its structures (none has), so one entry in four is a picture.
    EXPECT_EQ(lib.texture_bytes(), lib.cache_bound(Cache::Textures) / 4 * 8 * 8 * 4);

    // The room just walked is still held: the same grid and texture come back without a rebuild.
    const std::string last_map = map_id(kMaps - 1), last_room = room_id(kRoomsPerMap - 2);
    EXPECT_TRUE(lib.cache_holds(Cache::Derived, last_map + "/" + room_id(kRoomsPerMap - 1)));
    EXPECT_TRUE(rt->get_navigation_grid(room_id(kRoomsPerMap - 1), 15).same_as(last_grid));
    const plume::TextureRef tex = lib.get_room_texture(last_map, last_room, "ground");
    EXPECT_EQ(lib.get_room_texture(last_map, last_room, "ground"), tex);
    // The first room was dropped everywhere, and comes back right.
    EXPECT_FALSE(lib.cache_holds(Cache::Derived, "walk_0/room_0"));
    EXPECT_FALSE(lib.cache_holds(Cache::Maps, "walk_0"));
    rt->selected_map = "walk_0";
    EXPECT_TRUE(rt->is_position_blocked_in_room(pillar_of(0, 0), 5, "room_0"));
}

TEST_F(RoomCacheWalk, BoundsAreSettableAndAMissingMapCountsTowardThem) {
    marrowby::MarrowbyMapLibrary lib;
    lib.set_cache_bound(Cache::Maps, 2);
    EXPECT_TRUE(lib.get_map("no_such_map").empty());
    EXPECT_TRUE(lib.cache_holds(Cache::Maps, "no_such_map"));
    EXPECT_FALSE(lib.get_map("walk_1").empty());
    // A view outlives its map's eviction.
    const plume::DictionaryView room = lib.get_room("walk_2", "room_3");
    EXPECT_FALSE(lib.cache_holds(Cache::Maps, "no_such_map"));
    lib.set_cache_bound(Cache::Maps, 1);
    EXPECT_FALSE(lib.cache_holds(Cache::Maps, "walk_1"));
    EXPECT_EQ(lib.cache_size(Cache::Maps), 1u);
    EXPECT_EQ(room.get("colliders").arr().size(), 1u);
}

}  // namespace
