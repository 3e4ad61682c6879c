// Item icons: the lookup order (pack, built-in, resource), the procedural pictures of items without
// an icon, and the forged set itself: one distinct picture for every item of the tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "game/resource_packs.hpp"
#include "plume/resources.hpp"
#include "render_probe.hpp"
#include "snap/snapshot.hpp"

namespace render_test {
namespace {

// Draws the procedural pictures by pretending no icon exists.
class NoIconProbe : public RenderProbe {
public:
    plume::TextureRef get_item_icon(const std::string&) override { return nullptr; }
};

// Puts a set of pictures, keyed by asset path, in front of the built-in icons for as long as the
// object lives. The loader is static to the class, and the destructor clears it instead of
// restoring an earlier one, so two of these must not overlap.
struct PackLoader {
    explicit PackLoader(std::map<std::string, plume::TextureRef> pictures) {
        // The map is captured by value because the loader is called long after the constructor's
        // argument is gone. A null result means the pack has no such picture, and the lookup goes
        // on to the built-in icon.
        marrowby::MarrowbyResourcePacks::set_loader({.get_texture = [pictures](const std::string& path) {
            const auto it = pictures.find(path);
            return it == pictures.end() ? nullptr : it->second;
        }});
    }
    ~PackLoader() { marrowby::MarrowbyResourcePacks::set_loader({}); }
};

TEST(ItemIcons, APackPictureWinsOverTheBuiltInIcon) {
    RenderBench b;
    RenderProbe& r = b.probe();
    const plume::TextureRef base = r.get_item_icon("pistol");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->path(), "assets/shop_icons_v2/pistol.png");
    EXPECT_EQ(r.get_item_icon("pistol"), base);  // decoded once

    const plume::TextureRef high = plume::Texture::create(plume::Image::create(8, 8, Color(1, 0, 0)));
    {
        // A pack replaces an icon by using the built-in file's own path. The built-in pistol has
        // already been fetched above, so this also shows that an icon fetched earlier does not
        // hide the pack's.
        PackLoader pack({{"assets/shop_icons_v2/pistol.png", high}});
        EXPECT_EQ(r.get_item_icon("pistol"), high);
        EXPECT_EQ(r.get_item_icon("shotgun")->path(), "assets/shop_icons_v2/shotgun.png");
        plume::RecordingCanvas canvas;
        b.on(canvas, [](RenderProbe& p) { p.draw_item_icon("pistol", Vector2(100, 100), 0.5); });
        const auto pictures = canvas.find(CanvasOp::TEXTURE_RECT);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->texture, high);
        // The drawn size comes from the icon's nominal 64 pixels, not from the 8 by 8 picture: 64
        // times 0.5 is 32, centred on 100, so it starts at 84.
        EXPECT_EQ(pictures[0]->rect, Rect2(84, 84, 32, 32));
    }
    // With the pack gone the very same texture object returns, so the pack's picture was not
    // stored over it.
    EXPECT_EQ(r.get_item_icon("pistol"), base);
}

TEST(ItemIcons, AnIdWithoutIconOrShopRowDrawsNothing) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    EXPECT_EQ(b.probe().get_item_icon("no_such_item"), nullptr);
    b.on(canvas, [](RenderProbe& p) {
        p.draw_item_icon("no_such_item", Vector2(50, 50), 1.0);
        p.draw_item_icon("", Vector2(50, 50), 1.0);
    });
    EXPECT_EQ(canvas.calls().size(), 1u);  // the test's own clear
}

TEST(ItemIcons, ProceduralPicturesKeepTheirThinLinesAtHudScale) {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<NoIconProbe>(); }}};
    ASSERT_TRUE(harness.boot());
    NoIconProbe& r = harness.runtime_as<NoIconProbe>();
    plume::RecordingCanvas canvas;
    auto draw = [&](const char* id, double scale) {
        canvas.begin_frame();
        r.draw_canvas = &canvas;
        // RenderProbe's sprite list would otherwise carry over from the previous picture, and the
        // comparison of the whole list below would fail.
        r.sprites.clear();
        r.draw_item_icon(id, Vector2(100, 100), scale);
        r.draw_canvas = nullptr;
        canvas.end_frame();
    };
    draw("gun_sling", 0.28);
    const auto strap = canvas.find(CanvasOp::ARC);
    ASSERT_EQ(strap.size(), 1u);
    // The radius shrinks with the scale, 25 times 0.28 being 7, but the line stays 2 pixels wide
    // so that it remains visible.
    EXPECT_FLOAT_EQ(strap[0]->width, 2.0f);
    EXPECT_FLOAT_EQ(strap[0]->radius, 25.0f * 0.28f);
    draw("gucci_sneakers", 0.28);
    ASSERT_EQ(canvas.find(CanvasOp::LINE).size(), 1u);
    EXPECT_FLOAT_EQ(canvas.find(CanvasOp::LINE)[0]->width, 1.0f);
    EXPECT_EQ(rects(canvas).front()->color, Color::from_hex("#d6b06a"));
    draw("gucci_sneakers", 2.0);
    // Width 6 at scale 2 means 3 per unit. At 0.28 that would be 0.84, which is why the earlier
    // check expects the minimum of 1.
    EXPECT_FLOAT_EQ(canvas.find(CanvasOp::LINE)[0]->width, 6.0f);
    EXPECT_EQ(rects(canvas).front()->rect, Rect2(40, 94, 90, 32));

    draw("executive_override", 0.76);
    EXPECT_EQ(r.sprites, std::vector<std::string>{"executive_override@0.76"});
    // A weapon without icon shows its held part at 1.25 times the icon's size, or nothing.
    draw("pistol", 1.0);
    const auto held = canvas.find(CanvasOp::TEXTURE_RECT);
    EXPECT_LE(held.size(), 1u);
    // 64 times 1.25 is 80, and centred on 100 that begins at 60.
    for (const CanvasCall* part : held) EXPECT_EQ(part->rect, Rect2(60, 60, 80, 80));
    // Whatever the held part gives, nothing else may be drawn. This frame has no clear of its own
    // to count.
    EXPECT_EQ(canvas.calls().size(), held.size());
}

// The pixels as one byte string, usable as a map key and equal just when two pictures match
// exactly. It reads four bytes per pixel in one run from the first pixel, so the image must not be
// empty.
std::string pixels_of(const plume::Image& image) {
    return std::string(reinterpret_cast<const char*>(image.pixel_ptr(0, 0)),
                       size_t(image.width()) * image.height() * 4);
}

TEST(ItemIcons, TheForgePaintsOneDistinctIconForEveryItemOfTheTables) {
    RenderBench b;
    RenderProbe& r = b.probe();
    std::set<std::string> ids;
    for (const auto& [id, path] : r.BASE_SHOP_ICONS) ids.insert(id.as_string());
    EXPECT_EQ(ids.size(), 36u);
    // One direction only: every shop row needs an icon, while the icon table may hold ids the shop
    // does not sell.
    for (const plume::Variant& row : r.shop_items)
        EXPECT_TRUE(ids.count(row.dict().get("id").as_string())) << row.dict().get("id").as_string();

    // Reads the painted files from the build folder, so the icons must have been generated before
    // this test runs.
    const std::filesystem::path folder = std::filesystem::path(MARROWBY_BUILD_DIR) / "res/assets/shop_icons_v2";
    std::set<std::string> painted;
    std::map<std::string, std::string> by_pixels;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string id = entry.path().stem().string();
        painted.insert(id);
        plume::Image image;
        ASSERT_TRUE(image.load_png(entry.path().string())) << id;
        EXPECT_EQ(image.width(), 64) << id;
        EXPECT_EQ(image.height(), 64) << id;
        // emplace leaves an existing entry alone and returns it, so for a duplicate the message
        // can name the icon that had these pixels first.
        const auto [other, fresh] = by_pixels.emplace(pixels_of(image), id);
        EXPECT_TRUE(fresh) << id << " looks exactly like " << other->second;
    }
    // Equal sets mean no item without a picture and no picture without an item.
    EXPECT_EQ(painted, ids);
}

TEST(ItemIcons, TheSnapshotSheetShowsEveryIconOnceAtShopSize) {
    plume::RecordingCanvas canvas;
    plume::set_resources_dir(std::string(MARROWBY_BUILD_DIR) + "/res");
    marrowby::snap::SnapshotSession session;
    ASSERT_TRUE(session.boot(canvas));
    std::string error;
    ASSERT_TRUE(marrowby::snap::apply_fixture(session.runtime(), "icons", Dictionary(), &error)) << error;
    session.draw(canvas);
    std::set<const plume::Texture*> shop_size, hud_size;
    // Sorts the drawn textures by width: 96 pixels, 1.5 times the icon's 64, is the shop size, and
    // any other width goes to the second set. Sets of pointers count distinct textures, not draw
    // calls.
    for (const CanvasCall* call : canvas.find(CanvasOp::TEXTURE_RECT))
        (call->rect.size.x == 96.0f ? shop_size : hud_size).insert(call->texture.get());
    EXPECT_EQ(shop_size.size(), 36u);
    EXPECT_EQ(hud_size, shop_size);
    for (const char* id : {"flashlight", "trauma_plates", "executive_override"}) EXPECT_TRUE(canvas.has_text(id));
    plume::set_resources_dir("");
}

}  // namespace
}  // namespace render_test
