#include <gtest/gtest.h>

#include <thread>

#include "game/world/world_fixture.hpp"
#include "game/map_library.hpp"

namespace {

using marrowby::MarrowbyMapLibrary;
using Cache = marrowby::MarrowbyMapLibrary::Cache;
using plume::Array;
using plume::Dictionary;
using plume::Vector2;

class MapLibraryTest : public world_test::WorldResources {};

TEST_F(MapLibraryTest, ReadsAndCachesTheDocument) {
    MarrowbyMapLibrary lib;
    const plume::DictionaryView map = lib.get_map("world_shapes");
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map.get("threat").as_int(), 3);
    EXPECT_TRUE(lib.cache_holds(Cache::Maps, "world_shapes"));
    // The cached record itself comes back, and the file is not read again.
    std::filesystem::remove(maps_dir() / "world_shapes" / "map.json");
    EXPECT_TRUE(lib.get_map("world_shapes").same_as(map));
    EXPECT_EQ(lib.get_start_room("world_shapes"), "lobby");
}

TEST_F(MapLibraryTest, AListValuedOrMissingMapReadsAsEmpty) {
    MarrowbyMapLibrary lib;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(lib.get_map("world_list").empty());
        EXPECT_EQ(lib.get_start_room("world_list"), "parking_lot");
        EXPECT_TRUE(lib.get_map("no_such_map").empty());
    }
    // Remembered as missing: the file is not read again.
    EXPECT_TRUE(lib.cache_holds(Cache::Maps, "world_list"));
    EXPECT_EQ(lib.get_room_spawn("world_list", "lobby"), Vector2(640, 430));
    EXPECT_TRUE(lib.get_room_enemy_spawns("no_such_map", "lobby").empty());
}

TEST_F(MapLibraryTest, IdsThatCouldLeaveTheMapFolderAreUnknown) {
    // A real map one folder up: "../world_shapes" must not reach it, nor must a room id with a slash.
    write_map("nested", R"({"start_room": "a", "rooms": {"a": {"name": "A"}}})");
    MarrowbyMapLibrary lib;
    for (const char* id : {"../world_shapes", "world_shapes/", "world shapes", "", "/etc/passwd", "w\\x"})
        EXPECT_TRUE(lib.get_map(id).empty()) << id;
    EXPECT_TRUE(MarrowbyMapLibrary::is_valid_id("Corvane-Plaza_2"));
    // An odd room id is an unknown room: it falls back to the start room.
    EXPECT_EQ(lib.get_room("nested", "../a").get("name").as_string(), "A");
    plume::Image img = plume::Image::create(4, 4, plume::Color(1, 1, 1, 1));
    write_layer("nested", "a", "ground", img);
    EXPECT_NE(lib.get_room_texture("nested", "a", "ground"), nullptr);
    EXPECT_EQ(lib.get_room_texture("nested", "a/../a", "ground"), nullptr);
    EXPECT_EQ(lib.get_room_texture("nested", "a", "../a/ground"), nullptr);
}

TEST_F(MapLibraryTest, RoomLookupFallsBackToTheStartRoomOnly) {
    MarrowbyMapLibrary lib;
    EXPECT_EQ(lib.get_room("world_shapes", "office").get("collision_mode").as_string(), "manual");
    // Unknown room -> the start room's record.
    EXPECT_TRUE(lib.get_room("world_shapes", "nowhere").same_as(lib.get_room("world_shapes", "lobby")));
    // Without "start_room" there is no fallback, even though "parking_lot" exists.
    EXPECT_TRUE(lib.get_room("world_no_start", "nowhere").empty());
    EXPECT_EQ(lib.get_start_room("world_no_start"), "parking_lot");
    EXPECT_TRUE(lib.get_room("no_such_map", "lobby").empty());
}

TEST_F(MapLibraryTest, SpawnPointsAndRectangles) {
    MarrowbyMapLibrary lib;
    EXPECT_EQ(lib.get_room_spawn("world_shapes", "lobby"), Vector2(200, 300));
    EXPECT_EQ(lib.get_room_spawn("world_shapes", "legacy"), Vector2(640, 430));  // [100]
    EXPECT_EQ(lib.get_room_spawn("world_shapes", "office"), Vector2(640, 430));  // absent
    EXPECT_EQ(lib.get_room_spawn("world_no_start", "parking_lot"), Vector2(111, 222));
    EXPECT_EQ(lib.get_room_enemy_spawns("world_shapes", "lobby"), Array({Vector2(10, 20), Vector2(30, 40)}));

    EXPECT_EQ(lib.rect_from_array(Array{1, 2, 3}), plume::Rect2());
    EXPECT_EQ(lib.rect_from_array(Array{1, 2, 3, 4, 5}), plume::Rect2(1, 2, 3, 4));
    EXPECT_EQ(lib.rect_from_array(Array{1.5, 2, 3, 4}), plume::Rect2(1.5, 2, 3, 4));
    EXPECT_EQ(lib.rect_from_array("1,2,3,4"), plume::Rect2());
}

TEST_F(MapLibraryTest, AlphaSamplingStretchesTheImageOverTheCanvas) {
    plume::Image img = plume::Image::create(640, 360);
    img.set_pixel(639, 359, plume::Color::from_rgba8(0, 0, 0, 255));
    img.set_pixel(0, 5, plume::Color::from_rgba8(0, 0, 0, 51));
    img.set_pixel(0, 0, plume::Color::from_rgba8(0, 0, 0, 102));
    write_layer("world_alpha", "struct_room", "structures", img);
    MarrowbyMapLibrary lib;
    const Vector2 world(1280, 720);
    struct Case {
        Vector2 pos;
        double alpha;
    };
    const Case cases[] = {
        {{1279, 719}, 1.0},   // pixel (639, 359)
        {{5000, 9000}, 1.0},  // beyond the canvas: the last column and row
        {{-5, 10}, 0.2},      // pixel (0, 5)
        {{-100, -100}, 0.4},  // pixel (0, 0)
        {{1277, 719}, 0.0},   // floor(638.5): pixel (638, 359), no filtering
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lib.structure_alpha_at("world_alpha", "struct_room", c.pos, world), c.alpha, 1e-9)
            << c.pos.x << "," << c.pos.y;
    }
    EXPECT_EQ(lib.structure_alpha_at("world_alpha", "struct_room", {1279, 719}, {0, 720}), 0.0);
    EXPECT_EQ(lib.structure_alpha_at("world_alpha", "bare_room", {10, 10}, world), 0.0);
    // The bare room's missing image is remembered too.
    EXPECT_EQ(lib.cache_size(Cache::CollisionImages), 2u);
}

TEST_F(MapLibraryTest, CollisionMaskFallsBackToStructures) {
    plume::Image structures = plume::Image::create(128, 72);
    paint(structures, {0, 0, 640, 720}, 255);  // left half solid
    plume::Image mask = plume::Image::create(128, 72);
    paint(mask, {640, 0, 640, 720}, 255);  // right half solid
    write_layer("world_alpha", "fallback_room", "structures", structures);
    write_layer("world_alpha", "mask_room", "structures", structures);
    write_layer("world_alpha", "mask_room", "collision", mask);
    MarrowbyMapLibrary lib;
    const Vector2 world(1280, 720);
    EXPECT_EQ(lib.collision_alpha_at("world_alpha", "fallback_room", {100, 100}, world), 1.0);
    EXPECT_EQ(lib.collision_alpha_at("world_alpha", "fallback_room", {1000, 100}, world), 0.0);
    EXPECT_EQ(lib.collision_alpha_at("world_alpha", "mask_room", {100, 100}, world), 0.0);
    EXPECT_EQ(lib.collision_alpha_at("world_alpha", "mask_room", {1000, 100}, world), 1.0);
    // The fallback is the structures image itself.
    EXPECT_EQ(lib.get_room_collision_mask("world_alpha", "fallback_room"),
              lib.get_room_collision_image("world_alpha", "fallback_room"));
    EXPECT_NE(lib.get_room_collision_mask("world_alpha", "mask_room"),
              lib.get_room_collision_image("world_alpha", "mask_room"));
}

TEST_F(MapLibraryTest, TextureOverrideComesFirstAndIsCached) {
    plume::Image own = plume::Image::create(8, 8, plume::Color(1, 0, 0, 1));
    write_layer("world_shapes", "lobby", "ground", own);
    write_layer("world_shapes", "lobby", "props", own);
    const plume::TextureRef pack = plume::Texture::create(plume::Image::create(4, 4, plume::Color(0, 1, 0, 1)));
    std::vector<std::string> asked;
    MarrowbyMapLibrary lib([&](const std::string& path) -> plume::TextureRef {
        asked.push_back(path);
        return path == "assets/maps/world_shapes/lobby/ground.png" ? pack : nullptr;
    });
    EXPECT_EQ(lib.get_room_texture("world_shapes", "lobby", "ground"), pack);
    EXPECT_EQ(lib.get_room_texture("world_shapes", "lobby", "ground"), pack);
    const plume::TextureRef props = lib.get_room_texture("world_shapes", "lobby", "props");
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->width(), 8);
    EXPECT_EQ(asked.size(), 2u);  // once per layer: the answers are cached
    EXPECT_TRUE(lib.cache_holds(Cache::Textures, "world_shapes/lobby/ground"));

    // Without an override, the game's own image.
    MarrowbyMapLibrary plain;
    ASSERT_NE(plain.get_room_texture("world_shapes", "lobby", "ground"), nullptr);
    EXPECT_EQ(plain.get_room_texture("world_shapes", "lobby", "ground")->width(), 8);
}

// The real game always has an override (the resource packs): the files it leaves to the game must
// still decode side by side, and the override itself is asked on the caller's thread alone.
TEST_F(MapLibraryTest, RoomLayersTakeTheOverrideFirstThenDecodeTheRestTogether) {
    const char* const layers[] = {"ground", "structures", "props", "overlay"};
    for (const char* layer : {"ground", "structures", "props"})
        write_layer("world_shapes", "lobby", layer, plume::Image::create(8, 8, plume::Color(1, 0, 0, 1)));
    const plume::TextureRef pack = plume::Texture::create(plume::Image::create(4, 4, plume::Color(0, 1, 0, 1)));
    std::vector<std::string> asked;
    std::vector<std::thread::id> askers;
    MarrowbyMapLibrary lib([&](const std::string& path) -> plume::TextureRef {
        asked.push_back(path);
        askers.push_back(std::this_thread::get_id());
        return path == "assets/maps/world_shapes/lobby/structures.png" ? pack : nullptr;
    });
    plume::TextureRef got[4];
    lib.get_room_textures("world_shapes", "lobby", layers, 4, got);
    EXPECT_EQ(got[1], pack);
    for (int i : {0, 2}) {
        ASSERT_NE(got[i], nullptr) << layers[i];
        EXPECT_EQ(got[i]->width(), 8) << layers[i];
    }
    EXPECT_EQ(got[3], nullptr);  // no such file
    EXPECT_EQ(asked.size(), 4u);
    for (const std::thread::id& id : askers) EXPECT_EQ(id, std::this_thread::get_id());

    // Every answer, a missing layer included, is kept: the next frame asks nobody.
    plume::TextureRef again[4];
    lib.get_room_textures("world_shapes", "lobby", layers, 4, again);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(again[i], got[i]) << layers[i];
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(lib.get_room_texture("world_shapes", "lobby", "props"), got[2]);
}

TEST_F(MapLibraryTest, MissingAndUndecodableLayers) {
    MarrowbyMapLibrary lib;
    EXPECT_EQ(lib.get_room_texture("world_shapes", "lobby", "overlay"), nullptr);
    EXPECT_TRUE(lib.cache_holds(Cache::Textures, "world_shapes/lobby/overlay"));
    // A file that is not a picture is cached as "nothing".
    std::filesystem::create_directories(maps_dir() / "world_shapes" / "office");
    FILE* f = std::fopen((maps_dir() / "world_shapes" / "office" / "ground.png").string().c_str(), "wb");
    std::fputs("not a png", f);
    std::fclose(f);
    EXPECT_EQ(lib.get_room_texture("world_shapes", "office", "ground"), nullptr);
    EXPECT_TRUE(lib.cache_holds(Cache::Textures, "world_shapes/office/ground"));
    EXPECT_EQ(lib.get_room_collision_image("world_shapes", "office"), nullptr);
}

}  // namespace
