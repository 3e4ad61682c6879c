#pragma once
// A resources folder of its own per test: the fixture maps of tests/fixtures/maps copied under
// assets/maps, plus the layer images a test paints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/map_library.hpp"
#include "runtime/runtime.hpp"
#include "plume/image.hpp"
#include "plume/resources.hpp"

namespace world_test {

namespace fs = std::filesystem;

class WorldResources : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("marrowby_world_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(root_);
        fs::create_directories(maps_dir());
        fs::copy(fs::path(MARROWBY_FIXTURES_DIR) / "maps", maps_dir(), fs::copy_options::recursive);
        plume::set_resources_dir(root_.string());
    }
    void TearDown() override {
        plume::set_resources_dir("");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path maps_dir() const { return root_ / "assets" / "maps"; }

    // Writes assets/maps/<map>/<room>/<layer>.png.
    void write_layer(const std::string& map, const std::string& room, const std::string& layer,
                     const plume::Image& image) {
        fs::create_directories(maps_dir() / map / room);
        ASSERT_TRUE(image.save_png((maps_dir() / map / room / (layer + ".png")).string()));
    }
    void write_map(const std::string& map, const std::string& text) {
        fs::create_directories(maps_dir() / map);
        FILE* f = std::fopen((maps_dir() / map / "map.json").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A runtime on the given map and room, with its own library over this folder.
    template <class R = marrowby::Runtime>
    std::shared_ptr<R> make_runtime(const std::string& map, const std::string& room) {
        auto rt = std::make_shared<R>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt->selected_map = map;
        rt->current_room = room;
        return rt;
    }

    // An image of w x h pixels, transparent, with the world rectangle painted at `alpha` (0..255),
    // assuming the image is stretched over the 1280 x 720 canvas.
    static void paint(plume::Image& img, plume::Rect2 world, int alpha) {
        const double sx = img.width() / 1280.0, sy = img.height() / 720.0;
        for (int y = int(world.position.y * sy); y < int(world.end().y * sy); ++y)
            for (int x = int(world.position.x * sx); x < int(world.end().x * sx); ++x)
                img.set_pixel(x, y, plume::Color::from_rgba8(255, 255, 255, alpha));
    }

    fs::path root_;
};

}  // namespace world_test
