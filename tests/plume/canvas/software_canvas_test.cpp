#include <gtest/gtest.h>

#include "canvas_scene.hpp"
#include "plume/canvas_software.hpp"
#include "plume/text.hpp"

namespace {

using namespace plume;
using namespace canvas_test;

// Draws the scene, writes it out as PNG and reads that back, so the checks also cover the encoder.
class SoftwareScene : public ::testing::Test {
protected:
    void SetUp() override {
        draw_scene(canvas);
        ASSERT_TRUE(canvas.save_png(dir.file("scene.png")));
        ASSERT_TRUE(img.load_png(dir.file("scene.png")));
        ASSERT_EQ(img.width(), 1280);
        ASSERT_EQ(img.height(), 720);
    }
    TempDir dir;
    SoftwareCanvas canvas;
    Image img;
};

TEST_F(SoftwareScene, ShapesLandWhereDrawn) {
    struct Sample {
        const char* what;
        int x, y;
        Color want;
    } samples[] = {
        {"filled rect", 120, 70, RED},
        {"filled rect right edge excluded", 220, 70, BG},
        {"filled rect last column", 219, 119, RED},
        {"outline left edge, straddled", 258, 70, GREEN},
        {"outline interior stays empty", 360, 70, BG},
        {"outline outside", 250, 70, BG},
        {"thick line", 240, 157, BLUE},
        {"thick line ends", 240, 166, BG},
        {"open polyline", 70, 230, YELLOW},
        {"open polyline not closed", 120, 200, BG},
        {"closed polyline closing edge", 310, 240, Color::white()},
        {"closed polyline interior", 360, 230, BG},
        {"arc bottom", 600, 160, CYAN},
        {"arc upper half absent", 600, 40, BG},
        {"arc centre", 600, 100, BG},
        {"circle centre", 800, 100, MAGENTA},
        {"circle rim inside", 846, 100, MAGENTA},
        {"circle outside", 856, 100, BG},
        {"concave polygon left arm", 920, 60, ORANGE},
        {"concave polygon notch", 970, 60, BG},
        {"concave polygon base", 970, 160, ORANGE},
        {"concave polygon right arm", 1020, 60, ORANGE},
        {"texture red quadrant", 340, 360, RED},
        {"texture green quadrant", 420, 360, GREEN},
        {"texture blue quadrant", 340, 440, BLUE},
        {"texture white quadrant", 420, 440, Color::white()},
        {"texture at half alpha", 520, 340, Color(0.55, 0.05, 0.05)},
        {"texture region", 660, 360, GREEN},
        {"texture region whole", 621, 399, GREEN},
        {"rotated rect centre", 1150, 150, YELLOW},
        {"rotated rect tip", 1150, 176, YELLOW},
        {"rotated rect old corner", 1167, 167, BG},
        {"scaled texture red", 105, 605, RED},
        {"scaled texture white", 135, 635, Color::white()},
        {"scaled texture ends at 2x", 141, 635, BG},
        {"overlay over later normal rect", 1150, 640, Color::white()},
    };
    for (const Sample& s : samples) EXPECT_TRUE(pixel_is(img, s.x, s.y, s.want)) << s.what;
}

TEST_F(SoftwareScene, TriangleInterpolatesVertexColours) {
    const Color near_red = img.get_pixel(40, 322);
    EXPECT_GT(near_red.r, 0.8f);
    EXPECT_LT(near_red.g, 0.2f);
    const Color centre = img.get_pixel(120, 373);
    for (float ch : {centre.r, centre.g, centre.b}) EXPECT_NEAR(ch, 1.0f / 3.0f, 0.05f);
    EXPECT_TRUE(pixel_is(img, 120, 485, BG));
}

TEST_F(SoftwareScene, TextSitsOnItsBaselineAndHonoursWidths) {
    if (!text_available()) GTEST_SKIP() << "no TrueType font on this machine";
    const int w = int(string_size("Plume", 40).x);
    // Ink above the baseline, none below it ("Plume" has no descender) and none left of its start.
    EXPECT_GT(ink_in(img, 760, 360, 760 + w, 400), 200);
    EXPECT_EQ(ink_in(img, 760, 402, 760 + w, 420), 0);
    EXPECT_EQ(ink_in(img, 740, 360, 758, 400), 0);
    EXPECT_EQ(ink_in(img, 760 + w + 2, 360, 760 + w + 30, 400), 0);

    // Centred in 1000..1200.
    EXPECT_NEAR(ink_centre_x(img, 1000, 380, 1200, 401), 1100.0, 3.0);

    // Squeezed into 100 units.
    EXPECT_GT(ink_in(img, 760, 430, 860, 452), 50);
    EXPECT_EQ(ink_in(img, 862, 420, 1000, 460), 0);
}

TEST_F(SoftwareScene, RotatedTextRunsDown) {
    if (!text_available()) GTEST_SKIP() << "no TrueType font on this machine";
    const int w = int(string_size("ROT", 30).x);
    // Rotated a quarter turn clockwise about (1000, 550): the glyphs stand right of x 1000 and run down.
    EXPECT_GT(ink_in(img, 1000, 550, 1035, 550 + w), 100);
    EXPECT_EQ(ink_in(img, 960, 520, 1080, 548), 0);
    EXPECT_EQ(ink_in(img, 960, 550, 998, 550 + w), 0);
}

TEST(SoftwareCanvas, TranslucentSeamsAreNotBlendedTwice) {
    // Shapes made of several triangles (polygon, outline strips) must cover each pixel once.
    SoftwareCanvas c(64, 64);
    c.begin_frame();
    c.clear(Color::black());
    c.draw_colored_polygon({{4, 4}, {60, 4}, {60, 60}, {30, 20}, {4, 60}}, Color(1.0, 1.0, 1.0, 0.5));
    c.draw_rect(Rect2(26, 48, 8, 8), Color(1.0, 1.0, 1.0, 0.5), false, 2.0f);  // inside the notch
    c.end_frame();
    const float half = c.pixel(30, 10).r;
    EXPECT_NEAR(half, 0.5f, 0.01f);
    for (int y = 4; y < 60; ++y)
        for (int x = 4; x < 60; ++x) {
            const float v = c.pixel(x, y).r;
            EXPECT_TRUE(v == 0.0f || std::fabs(v - half) < 0.01f) << "pixel " << x << "," << y << " = " << v;
        }
}

TEST(SoftwareCanvas, BlendsOverTransparencyWithoutDarkening) {
    // No clear: the surface starts transparent. Four pixels wide so the vector path runs too.
    SoftwareCanvas c(8, 2);
    c.begin_frame();
    c.draw_rect(Rect2(0, 0, 8, 2), Color(1.0, 0.0, 0.0, 0.5));
    EXPECT_TRUE(pixel_is(c.image(), 1, 0, Color(1.0, 0.0, 0.0, 0.5), 0.01f));
    EXPECT_TRUE(pixel_is(c.image(), 7, 1, Color(1.0, 0.0, 0.0, 0.5), 0.01f));
    c.draw_rect(Rect2(0, 0, 8, 2), Color(0.0, 0.0, 1.0, 0.5));
    EXPECT_TRUE(pixel_is(c.image(), 6, 1, Color(1.0 / 3.0, 0.0, 2.0 / 3.0, 0.75), 0.01f));
    // Over an opaque surface: the plain mix, alpha stays 1.
    c.clear(Color::black());
    c.draw_rect(Rect2(0, 0, 8, 2), Color(1.0, 1.0, 1.0, 0.25));
    EXPECT_TRUE(pixel_is(c.image(), 5, 0, Color(0.25, 0.25, 0.25, 1.0), 0.01f));
    c.end_frame();
}

// Straight-alpha "over" of one colour, the reference every drawing path must match.
Color over(Color src, Color dst) {
    const float a = src.a + dst.a * (1.0f - src.a);
    if (a <= 0.0f) return Color::transparent();
    auto ch = [&](float s, float d) { return (s * src.a + d * dst.a * (1.0f - src.a)) / a; };
    return Color(ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), a);
}

TEST(SoftwareCanvas, TexturedQuadsBlendEveryTexelOnEveryPath) {
    // Groups of four texels that are clear, opaque and partly see-through, then a ragged tail: the
    // canvas skips, copies or blends each group, and must give what a plain blend gives.
    const Color texels[14] = {Color::transparent(),
                              Color::transparent(),
                              Color::transparent(),
                              Color::transparent(),
                              RED,
                              GREEN,
                              BLUE,
                              Color::white(),
                              Color(1, 0, 0, 0.5),
                              Color(0, 1, 0, 0),
                              Color(0, 0, 1, 1),
                              Color(1, 1, 0, 0.25),
                              Color(0, 1, 1, 0.75),
                              ORANGE};
    Image img = Image::create(14, 1);
    for (int x = 0; x < 14; ++x) img.set_pixel(x, 0, texels[x]);
    const TextureRef tex = Texture::create(std::move(img));
    struct Case {
        const char* what;
        Color clear;
        Color tint;
        bool mirrored;
    } cases[] = {
        {"plain over opaque", BG, Color::white(), false},
        {"tinted over opaque", BG, Color(1.0, 0.5, 0.25, 0.8), false},
        {"opaque tint over opaque", BG, Color(0.5, 1.0, 0.5, 1.0), false},
        {"plain over translucent", Color(0, 0, 1, 0.5), Color::white(), false},
        {"tinted over clear", Color::transparent(), Color(1.0, 0.5, 0.25, 0.8), false},
        {"mirrored over opaque", BG, Color::white(), true},
        {"mirrored tinted over translucent", Color(0, 0, 1, 0.5), Color(1.0, 0.5, 0.25, 0.8), true},
    };
    for (const Case& c : cases) {
        SoftwareCanvas canvas(20, 2);
        canvas.begin_frame();
        canvas.clear(Color::black());  // an opaque clear first: the next clear decides what lies below
        canvas.clear(c.clear);
        canvas.draw_texture_rect(tex, c.mirrored ? Rect2(17, 0, -14, 2) : Rect2(3, 0, 14, 2), c.tint);
        canvas.end_frame();
        for (int x = 0; x < 14; ++x) {
            const Color t = texels[c.mirrored ? 13 - x : x];
            const Color src(t.r * c.tint.r, t.g * c.tint.g, t.b * c.tint.b, t.a * c.tint.a);
            EXPECT_TRUE(pixel_is(canvas.image(), 3 + x, 1, over(src, c.clear), 0.012f)) << c.what << ", texel " << x;
        }
        EXPECT_TRUE(pixel_is(canvas.image(), 2, 0, c.clear, 0.0025f)) << c.what;
        EXPECT_TRUE(pixel_is(canvas.image(), 17, 0, c.clear, 0.0025f)) << c.what;
    }
}

TEST(SoftwareCanvas, SolidFillsBlendOverWhatLiesBelow) {
    struct Case {
        const char* what;
        Color clear, fill;
    } cases[] = {
        {"opaque fill", BG, ORANGE},
        {"wash over opaque", BG, Color(0.01, 0.024, 0.052, 0.5)},
        {"wash over translucent", Color(1, 0, 0, 0.5), Color(0, 0, 1, 0.5)},
        {"wash over clear", Color::transparent(), Color(0, 1, 0, 0.25)},
    };
    for (const Case& c : cases) {
        SoftwareCanvas canvas(13, 3);
        canvas.begin_frame();
        canvas.clear(Color::black());
        canvas.clear(c.clear);
        canvas.draw_rect(Rect2(1, 0, 11, 3), c.fill);
        canvas.end_frame();
        for (int x = 1; x < 12; ++x)
            EXPECT_TRUE(pixel_is(canvas.image(), x, 1, over(c.fill, c.clear), 0.012f)) << c.what;
        EXPECT_TRUE(pixel_is(canvas.image(), 12, 1, c.clear, 0.0025f)) << c.what;
    }
}

TEST(SoftwareCanvas, ClipsShapesOutsideTheSurface) {
    SoftwareCanvas c(32, 32);
    c.begin_frame();
    c.clear(Color::black());
    c.draw_rect(Rect2(-1000, -1000, 1016, 1016), RED);
    c.draw_circle({1e6f, 1e6f}, 5e5f, GREEN);
    c.draw_texture_rect(quadrant_texture(), Rect2(24, 24, 100, 100));
    c.end_frame();
    EXPECT_TRUE(pixel_is(c.image(), 0, 0, RED));
    EXPECT_TRUE(pixel_is(c.image(), 15, 15, RED));
    EXPECT_TRUE(pixel_is(c.image(), 16, 16, Color::black()));
    EXPECT_TRUE(pixel_is(c.image(), 31, 31, RED));  // top left quadrant of the huge picture
}

TEST(SoftwareCanvas, FlippedTextureAndShapesWithoutArea) {
    SoftwareCanvas c(40, 40);
    c.begin_frame();
    c.clear(Color::black());
    c.draw_texture_rect(quadrant_texture(), Rect2(40, 0, -40, 40));        // mirrored left to right
    c.draw_rect(Rect2(5, 5, 0, 20), Color::white());                       // no area: nothing
    c.draw_colored_polygon({{0, 0}, {10, 10}, {20, 20}}, Color::white());  // collinear: nothing
    c.end_frame();
    EXPECT_TRUE(pixel_is(c.image(), 5, 10, GREEN));
    EXPECT_TRUE(pixel_is(c.image(), 35, 10, RED));
    EXPECT_TRUE(pixel_is(c.image(), 5, 30, Color::white()));
}

// Draws are recorded and land when the image is read: mid-frame reads see what came before them,
// and a frame of more draws than the record holds loses none.
TEST(SoftwareCanvas, ReadsSeeEveryDrawBeforeThem) {
    SoftwareCanvas c(300, 240);
    c.begin_frame();
    c.clear(Color::black());
    c.draw_rect(Rect2(0, 0, 10, 10), RED);
    EXPECT_TRUE(pixel_is(c.image(), 5, 5, RED));
    c.draw_rect(Rect2(0, 0, 10, 10), GREEN);
    EXPECT_TRUE(pixel_is(c.image(), 5, 5, GREEN));
    for (int i = 0; i < 300 * 240; ++i) c.draw_rect(Rect2(i % 300, i / 300, 1, 1), i % 2 ? BLUE : YELLOW);
    c.end_frame();
    EXPECT_TRUE(pixel_is(c.image(), 4, 5, YELLOW));
    EXPECT_TRUE(pixel_is(c.image(), 299, 239, BLUE));
}

// A picture the caller lets go of is drawn all the same, and kept only until a frame (or a read
// between frames) draws without it.
TEST(SoftwareCanvas, HoldsAPictureUntilAFrameDrawsWithoutIt) {
    SoftwareCanvas c(64, 64);
    auto frame = [&](const TextureRef& picture) {
        c.begin_frame();
        c.clear(Color::black());
        if (picture) c.draw_texture_rect(picture, Rect2(0, 0, 16, 16));
        c.draw_rect(Rect2(40, 40, 4, 4), GREEN);
    };
    TextureRef picture = Texture::create(Image::create(8, 8, RED));
    const std::weak_ptr<Texture> seen = picture;
    frame(picture);
    picture.reset();
    c.end_frame();
    EXPECT_TRUE(pixel_is(c.image(), 4, 4, RED));
    EXPECT_FALSE(seen.expired());  // the next frame is compared with this one's calls
    frame(nullptr);
    c.end_frame();
    EXPECT_TRUE(seen.expired());
    EXPECT_TRUE(pixel_is(c.image(), 4, 4, Color::black()));

    // Read in the middle of a frame, and drawn between frames.
    picture = Texture::create(Image::create(8, 8, BLUE));
    const std::weak_ptr<Texture> again = picture;
    frame(picture);
    EXPECT_TRUE(pixel_is(c.image(), 4, 4, BLUE));
    picture.reset();
    c.draw_rect(Rect2(50, 50, 4, 4), GREEN);
    c.end_frame();
    EXPECT_FALSE(again.expired());
    c.draw_texture_rect(Texture::create(Image::create(8, 8, GREEN)), Rect2(20, 20, 8, 8));
    EXPECT_TRUE(pixel_is(c.image(), 24, 24, GREEN));
    EXPECT_TRUE(again.expired());
    EXPECT_TRUE(pixel_is(c.image(), 4, 4, BLUE));
}

}  // namespace
