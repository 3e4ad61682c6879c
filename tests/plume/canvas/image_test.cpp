/*
 * Tests pixel access, PNG encoding and decoding, and the lookup of files and textures under a
 * resource folder. The image tests work on small pictures held in memory and use a temporary
 * folder for files. The resource tests share a fixture that builds a folder on disk and points the
 * global resource setting at it, so paths given to the loaders are relative to that folder. One
 * small picture with distinct pixels serves both groups, which lets a swapped or lost pixel show
 * up.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "canvas_scene.hpp"
#include "plume/image.hpp"
#include "plume/resources.hpp"
#include "plume/texture.hpp"

namespace {

using namespace plume;
using namespace canvas_test;

// A 3 x 2 picture with distinct pixels and alphas.
Image tiny_fixture() {
    Image img = Image::create(3, 2);
    img.set_pixel(0, 0, Color::from_rgba8(255, 0, 0, 255));
    img.set_pixel(1, 0, Color::from_rgba8(0, 255, 0, 128));
    // Blue under zero alpha: the round trip compares whole colours, so an encoder that dropped the
    // colour of clear pixels would fail.
    img.set_pixel(2, 0, Color::from_rgba8(0, 0, 255, 0));
    img.set_pixel(0, 1, Color::from_rgba8(10, 20, 30, 40));
    img.set_pixel(1, 1, Color::from_rgba8(255, 255, 255, 255));
    img.set_pixel(2, 1, Color::from_rgba8(1, 2, 3, 200));
    return img;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the next line
// can already read the file.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(Image, PngRoundTripKeepsEveryPixel) {
    TempDir dir;
    const Image src = tiny_fixture();
    ASSERT_TRUE(src.save_png(dir.file("tiny.png")));
    Image from_file;
    ASSERT_TRUE(from_file.load_png(dir.file("tiny.png")));
    const std::vector<uint8_t> bytes = src.save_png_to_memory();
    Image from_memory;
    ASSERT_TRUE(from_memory.load_png_from_memory(bytes.data(), bytes.size()));
    for (const Image* img : {&from_file, &from_memory}) {
        ASSERT_EQ(img->width(), 3);
        ASSERT_EQ(img->height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(img->get_pixel(x, y), src.get_pixel(x, y)) << x << "," << y;
    }
}

TEST(Image, AlphaAtFloorsAndIsZeroOutside) {
    const Image img = tiny_fixture();
    EXPECT_FLOAT_EQ(img.alpha_at({0.0f, 0.0f}), 1.0f);
    // Both coordinates round down: (1.99, 0.5) lands on pixel (1, 0), whose alpha is 128.
    EXPECT_FLOAT_EQ(img.alpha_at({1.99f, 0.5f}), 128 / 255.0f);
    EXPECT_FLOAT_EQ(img.alpha_at({2.5f, 0.0f}), 0.0f);
    EXPECT_FLOAT_EQ(img.alpha_at({0.2f, 1.7f}), 40 / 255.0f);
    // Truncating towards zero would turn -0.01 into column 0 and report its alpha of 1; x = 3 and
    // y = 2 are the first positions past the edges.
    for (Vector2 p :
         {Vector2(-0.01f, 0.0f), Vector2(3.0f, 0.0f), Vector2(0.0f, 2.0f), Vector2(0.0f, -5.0f), Vector2(NAN, 0.0f)})
        EXPECT_EQ(img.alpha_at(p), 0.0f) << p.x << "," << p.y;
    EXPECT_EQ(Image().alpha_at({0, 0}), 0.0f);
}

TEST(Image, OutOfRangeAccessAndBadInputAreHarmless) {
    Image img = Image::create(2, 2, RED);
    img.set_pixel(-1, 0, GREEN);
    img.set_pixel(2, 0, GREEN);
    EXPECT_EQ(img.get_pixel(5, 5), Color::transparent());
    EXPECT_EQ(img.get_pixel(1, 1), RED);
    EXPECT_TRUE(Image::create(0, 5).is_empty());
    EXPECT_FALSE(Image().save_png("/nonexistent/x.png"));

    // A failed decode leaves the image as it was.
    TempDir dir;
    // Starts with the genuine PNG signature, so the decode has to fail on what follows it.
    write_file(dir.file("bad.png"), "\x89PNG\r\n\x1a\n not really");
    EXPECT_FALSE(img.load_png(dir.file("bad.png")));
    EXPECT_FALSE(img.load_png(dir.file("missing.png")));
    const uint8_t junk[] = {1, 2, 3};
    EXPECT_FALSE(img.load_png_from_memory(junk, sizeof junk));
    EXPECT_FALSE(img.load_png_from_memory(nullptr, 0));
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.get_pixel(0, 0), RED);
}

// The resource folder is a process-wide setting, so each test sets it up afresh and puts it back
// before its temporary folder is deleted.
class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "res" / "sprites");
        set_resources_dir((dir.path() / "res").string());
        write_file(dir.file("res/notes.txt"), "hello\n");
        // Lies beside res, not in it: "../secret.txt" names a file that exists, so a refusal can't
        // be mistaken for a missing file.
        write_file(dir.file("secret.txt"), "outside");
        ASSERT_TRUE(tiny_fixture().save_png(dir.file("res/sprites/tiny.png")));
        write_file(dir.file("res/sprites/broken.png"), "nope");
    }
    void TearDown() override { set_resources_dir(""); }
    TempDir dir;
};

TEST_F(Resources, PathsStayInsideTheFolder) {
    EXPECT_EQ(resource_path("notes.txt"), (dir.path() / "res" / "notes.txt").string());
    // The path is joined as written, "./" included, and the file need not exist.
    EXPECT_EQ(resource_path("a/./b.png"), (dir.path() / "res" / "a/./b.png").string());
    // "a/.." would resolve to the folder itself, yet it is refused like the paths that climb out.
    for (const char* bad : {"", "/etc/passwd", "../secret.txt", "sprites/../../secret.txt", "a/..", ".."})
        EXPECT_EQ(resource_path(bad), "") << bad;
    EXPECT_NE(resource_path("..hidden/x"), "");  // a name that merely starts with dots is fine
    EXPECT_FALSE(resource_exists("../secret.txt"));
    EXPECT_FALSE(read_resource_text("../secret.txt").has_value());
}

TEST_F(Resources, ReadsTextAndBytes) {
    EXPECT_TRUE(resource_exists("notes.txt"));
    EXPECT_FALSE(resource_exists("sprites"));  // folders are not resources
    EXPECT_FALSE(resource_exists("missing.txt"));
    EXPECT_EQ(read_resource_text("notes.txt").value_or(""), "hello\n");
    const auto bytes = read_resource_bytes("notes.txt");
    ASSERT_TRUE(bytes.has_value());
    // Five letters and the newline.
    EXPECT_EQ(bytes->size(), 6u);
    EXPECT_FALSE(read_resource_bytes("missing.txt").has_value());
}

TEST_F(Resources, DefaultFolderIsNextToTheExecutable) {
    set_resources_dir("");
    EXPECT_FALSE(executable_dir().empty());
    EXPECT_EQ(resources_dir(), executable_dir() + "/res");
}

TEST_F(Resources, TexturesAreSharedAndMissingOnesRemembered) {
    const TextureRef a = Texture::load("sprites/tiny.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size(), Vector2(3, 2));
    EXPECT_EQ(a->path(), "sprites/tiny.png");
    EXPECT_EQ(a->class_name(), "Texture");
    EXPECT_EQ(a->image().get_pixel(1, 1), Color::white());
    EXPECT_EQ(Texture::load("sprites/tiny.png"), a);

    // Counted relative to what the cache already holds; the absent file and the undecodable one
    // each add an entry.
    const size_t before = texture_cache_size();
    EXPECT_EQ(Texture::load("sprites/none.png"), nullptr);
    EXPECT_EQ(Texture::load("sprites/broken.png"), nullptr);
    EXPECT_EQ(texture_cache_size(), before + 2);
    // Appearing later changes nothing: resources are fixed while the program runs.
    ASSERT_TRUE(tiny_fixture().save_png(dir.file("res/sprites/none.png")));
    // The file is now a valid PNG, so null here can only come from the remembered failure.
    EXPECT_EQ(Texture::load("sprites/none.png"), nullptr);
    EXPECT_EQ(Texture::load("../secret.txt"), nullptr);

    // A Texture can sit in a Variant.
    const Variant v(a);
    EXPECT_EQ(v.as_object(), a);
    // Equal pixels don't make equal textures: each one created gets its own id.
    EXPECT_NE(Texture::create(tiny_fixture())->id(), a->id());
    EXPECT_EQ(Texture::create(Image()), nullptr);
}

}  // namespace
