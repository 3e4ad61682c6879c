// A pack replacing one room's ground and one sprite part, seen on the software canvas of the real
// runtime's menu (its room and officer): nothing changes while the libraries hold their pictures,
// and both places change once the libraries are made again over the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "game/resource_pack_loader.hpp"
#include "game/sprite_library.hpp"
#include "game/resource_packs.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "support/harness.hpp"
#include "support/pack_writer.hpp"

namespace marrowby {
namespace {

using plume::Color;
using plume::Image;

// Passed to both libraries as their lookup function. It goes through the facade at the moment of
// the call, so a library gets its answer from the loader that is registered when it asks, not from
// the one registered when it was made.
plume::TextureRef ask_packs(const std::string& path) { return MarrowbyResourcePacks::get_texture(path); }

// Swapping the shared pointers drops the runtime's old libraries together with the pictures they
// hold. The new ones start with nothing held and have to ask again through ask_packs.
void reload_libraries(RuntimeChaos& rt) {
    rt.sprite_lib = std::make_shared<HeldSpriteLibrary>(ask_packs);
    rt.map_lib = std::make_shared<HeldMapLibrary>(ask_packs);
}

// The frame is saved before the canvas is read. The image is returned by value because the test
// compares three frames with each other.
Image draw(testing::Harness& h, const std::string& name) {
    h.save_frame_png(name);
    return h.software_canvas().image();
}

// Green has to lead both other channels by more than 0.3. Pure green (0, 1, 0) passes, while white
// (1, 1, 1) and the magenta used for the ground do not.
bool greenish(Color c) { return c.g > c.r + 0.3f && c.g > c.b + 0.3f; }

TEST(PackOverrideDrawn, GroundAndSpritePartChangeAfterTheLibrariesReload) {
    testing::HarnessOptions options;
    options.canvas = testing::HarnessCanvas::Software;
    options.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    testing::Harness h(options);
    ASSERT_TRUE(h.boot());
    RuntimeChaos& rt = h.runtime();
    rt.menu_ui_minimized = true;
    h.step(2);

    // Which pictures the menu frame asks for.
    std::vector<std::string> asked;
    // The recorder notes each path and answers with an empty texture, so it supplies no
    // replacement and this frame can serve as the base for the comparisons.
    MarrowbyResourcePacks::Loader recorder;
    recorder.get_texture = [&](const std::string& path) {
        asked.push_back(path);
        return plume::TextureRef();
    };
    MarrowbyResourcePacks::set_loader(recorder);
    // New libraries are needed here too: pictures already held would not be asked for again and
    // would be missing from the list.
    reload_libraries(rt);
    const Image before = draw(h, "pack_override_before");
    MarrowbyResourcePacks::set_loader({});
    const std::string ground = "assets/maps/" + rt.menu_map_id + "/" + rt.menu_room_id + "/ground.png";
    ASSERT_NE(std::find(asked.begin(), asked.end(), ground), asked.end());
    // Any humanoid part the frame really asked for will do. The iterator points into the list of
    // paths, which no longer grows because the recorder was unregistered above.
    const auto part = std::find_if(asked.begin(), asked.end(),
                                   [](const std::string& p) { return p.starts_with("assets/sprites/humanoid/"); });
    ASSERT_NE(part, asked.end());
    const plume::TextureRef ground_base = plume::Texture::load(ground);
    const plume::TextureRef part_base = plume::Texture::load(*part);
    ASSERT_TRUE(ground_base && part_base);

    // Both replacements take the size of the picture they replace, so only colours differ. Ground
    // turns magenta and the part turns green, which keeps the green count below from being fed by
    // the ground.
    const testing::Bytes pack = testing::write_pack_zip(
        testing::pack_manifest("high", "1.0", {{ground, "textures/ground.png"}, {*part, "textures/part.png"}}),
        {{"textures/ground.png", testing::solid_png(ground_base->width(), ground_base->height(), Color(1, 0, 1, 1))},
         {"textures/part.png", testing::solid_png(part_base->width(), part_base->height(), Color(0, 1, 0, 1))}});
    const std::string path = h.user_data_dir() + "/resource_packs/high-1.0.mbrp";
    ASSERT_TRUE(plume::make_dirs(h.user_data_dir() + "/resource_packs"));
    ASSERT_TRUE(plume::write_bytes_file(path, pack));
    ResourcePackLoader loader;
    loader.register_with_facade();
    ASSERT_TRUE(loader.install_verified_pack("high", "1.0", path, plume::sha256_hex(pack), int64_t(pack.size())));
    ASSERT_TRUE(loader.select_pack("high"));

    // No reload has happened since the pack was selected, so this frame must match the first one
    // pixel for pixel.
    const Image held = draw(h, "pack_override_held");
    ASSERT_EQ(held.width(), before.width());
    size_t changed_while_held = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) changed_while_held += before.get_pixel(x, y) != held.get_pixel(x, y);
    EXPECT_EQ(changed_while_held, 0u) << "the libraries still hold the base pictures";

    reload_libraries(rt);
    const Image after = draw(h, "pack_override_after");
    const plume::Vector2 officer = rt.menu_player_pos;
    size_t ground_changed = 0, ground_pixels = 0, officer_green = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            // The officer's surroundings are a box around the menu position. With the officer at
            // (400, 300) it covers x 331 to 469 and y 211 to 389, since both limits are strict.
            const bool near_officer = std::abs(x - officer.x) < 70 && std::abs(y - officer.y) < 90;
            const bool changed = before.get_pixel(x, y) != after.get_pixel(x, y);
            if (near_officer) {
                // Counts pixels that are green now and were not before, so green already present
                // in the base frame adds nothing.
                officer_green += greenish(after.get_pixel(x, y)) && !greenish(before.get_pixel(x, y));
            } else {
                ++ground_pixels;
                ground_changed += changed;
            }
        }
    }
    EXPECT_GT(officer_green, 20u) << "the replaced part shows on the officer";
    EXPECT_GT(ground_changed, ground_pixels / 2) << "the replaced ground shows across the room";
}

}  // namespace
}  // namespace marrowby
