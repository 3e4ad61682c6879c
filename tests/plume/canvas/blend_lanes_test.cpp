// The software canvas blends four or eight pixels at once, skips texels by kind and draws bands of
// rows on several threads; blending each pixel on its own, on one thread, is the reference those
// paths must match bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "canvas_scene.hpp"
#include "plume/canvas_software.hpp"

namespace {

using namespace plume;
using namespace canvas_test;

// Every alpha a blend treats on its own (0, 1, 254, 255, halves) in an odd width, so each row ends in
// a tail shorter than four and than eight.
TextureRef mixed_alpha_texture() {
    Image img = Image::create(13, 7);
    const double alphas[] = {0.0, 1.0, 1.0 / 255, 254.0 / 255, 0.5, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.75, 1.0};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            img.set_pixel(x, y, Color(x / 12.0, y / 6.0, (x * y % 5) / 4.0, alphas[(x + y) % 13]));
    return Texture::create(std::move(img));
}

// A round sprite: clear corners, opaque inside, the outline between the two.
TextureRef round_sprite() {
    Image img = Image::create(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
            img.set_pixel(x, y, inside ? Color(x / 31.0, y / 31.0, 0.5, 1.0) : Color::transparent());
        }
    return Texture::create(std::move(img));
}

// Wider than a row of eight texel groups, with a clear stretch longer than that between ink.
TextureRef wide_picture() {
    Image img = Image::create(110, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 110; ++x) {
            const double a = x < 7 ? 1.0 : x < 61 ? 0.0 : ((x * 37 + y * 11) % 256) / 255.0;
            img.set_pixel(x, y, Color(x / 109.0, 1.0 - y / 4.0, 0.6, a));
        }
    return Texture::create(std::move(img));
}

struct Drawing {
    const char* what;
    std::function<void(Canvas&)> draw;
};

// What lies below: an opaque frame (the usual case), a translucent one, and none.
struct Below {
    const char* what;
    bool cleared;
    Color clear;
};

Image drawn(int lanes, int threads, const Below& below, const Drawing& drawing) {
    SoftwareCanvas c(96, 48);  // three bands of rows: shapes and tails cross their edges
    c.set_blend_lanes(lanes);
    c.set_threads(threads);
    c.begin_frame();
    if (below.cleared) {
        c.clear(Color::black());
        c.clear(below.clear);
        // A backdrop of varied colour, so every blend mixes with something.
        for (int x = 0; x < 96; x += 8)
            c.draw_rect(Rect2(x, 0, 8, 48), Color(x / 96.0, 0.3, 1.0 - x / 96.0, below.clear.a));
    }
    drawing.draw(c);
    c.end_frame();
    return c.image();
}

TEST(BlendLanes, WiderPathsDrawThePixelsOfTheOneAtATimeBlend) {
    const TextureRef mixed = mixed_alpha_texture(), round = round_sprite(), wide = wide_picture();
    const Color tints[] = {Color::white(), Color(0.5, 1.0, 0.25, 1.0), Color(1.0, 0.8, 0.8, 0.9),
                           Color(1.0, 1.0, 1.0, 1.0 / 255), Color(1.0, 1.0, 1.0, 0.0)};
    const Drawing drawings[] = {
        {"sprite at its own size, between pixels",
         [&](Canvas& c) {
             for (const Color& t : tints) c.draw_texture_rect(round, Rect2(3.3f, 5.6f, 32, 32), t);
         }},
        {"sprite at its own size on half pixels and a hair off them",
         [&](Canvas& c) {
             c.draw_texture_rect(round, Rect2(40.5f, 10.5f, 32, 32));
             c.draw_texture_rect(round, Rect2(0.01f, 1e-7f, 32, 32), tints[2]);
             c.draw_texture_rect(round, Rect2(60.0f - 1e-9f, 14.499999f, 32, 32), tints[1]);
             c.draw_texture_rect_region(round, Rect2(20.25f, 30, 9, 9), Rect2(3.5f, 4.75f, 9, 9));
         }},
        {"sprite clipped at every edge",
         [&](Canvas& c) {
             c.draw_texture_rect(round, Rect2(-13.5f, -9, 32, 32));
             c.draw_texture_rect(round, Rect2(79, 27.25f, 32, 32), tints[2]);
             c.draw_texture_rect(round, Rect2(-20, 30, 32, 32), tints[1]);
         }},
        {"every alpha at its own size",
         [&](Canvas& c) {
             for (int i = 0; i < 5; ++i)
                 c.draw_texture_rect(mixed, Rect2(2.0f + 17 * i, 3.0f + 5 * i, 13, 7), tints[i]);
         }},
        {"every alpha stretched and squeezed",
         [&](Canvas& c) {
             c.draw_texture_rect(mixed, Rect2(1, 1, 61, 29));
             c.draw_texture_rect(mixed, Rect2(40, 20, 9, 5), tints[2]);
             c.draw_texture_rect(mixed, Rect2(90, 2, -70, 40), tints[1]);        // mirrored
             c.draw_texture_rect(round, Rect2(95.5f, 3, -41.3f, 44), tints[2]);  // clear corners, mirrored
             c.draw_texture_rect(round, Rect2(-3, -2, 21.7f, 50));
         }},
        {"wide picture with a clear stretch, clipped both sides",
         [&](Canvas& c) {
             c.draw_texture_rect(wide, Rect2(-5, 2, 110, 5));
             c.draw_texture_rect(wide, Rect2(-1.5f, 9, 110, 5), tints[2]);
             c.draw_texture_rect(wide, Rect2(3, 16, 110, 5), tints[1]);
         }},
        {"region of a sprite",
         [&](Canvas& c) { c.draw_texture_rect_region(round, Rect2(10, 10, 21, 19), Rect2(5, 7, 21, 19), tints[2]); }},
        {"rotated: the triangle path",
         [&](Canvas& c) {
             c.set_transform({48, 24}, 0.4f, 1.3f);
             c.draw_texture_rect(round, Rect2(-16, -16, 32, 32), tints[2]);
             c.draw_texture_rect(mixed, Rect2(-30, -10, 26, 14));
             c.reset_transform();
         }},
        {"ovals, circles and polygons, plain and turned",
         [&](Canvas& c) {
             // The 24-corner oval the game draws, at fractional places and sizes, some clipped.
             auto oval = [&](Vector2 at, Vector2 radii, Color col) {
                 std::vector<Vector2> pts;
                 for (int i = 0; i < 24; ++i) pts.push_back(at + Vector2::from_angle(TAU * i / 24) * radii);
                 c.draw_colored_polygon(pts, col);
             };
             oval({20.3f, 12.6f}, {17, 6.5f}, Color(0.9, 0.2, 0.3, 0.55));
             oval({21.3f, 14.1f}, {9.25f, 9.25f}, Color(0.2, 0.8, 0.4, 1.0));
             oval({-3, 40}, {12, 9}, Color(0.5, 0.5, 1.0, 0.3));
             oval({94.5f, 3}, {8, 20}, Color(1.0, 1.0, 0.2, 0.7));
             oval({60, 24}, {0.4f, 0.3f}, Color(1, 1, 1, 0.9));
             c.draw_circle({50.5f, 30.25f}, 13.6f, Color(0.1, 0.2, 0.9, 0.45));
             c.draw_circle({52, 31}, 2.2f, Color(0.9, 0.9, 0.1, 0.8));
             c.draw_circle({80, 40}, 30, Color(0.3, 0.9, 0.9, 0.25));
             // A square, a pentagon drawn backwards, and shapes that are not convex: an arrow and a star.
             c.draw_colored_polygon({{30, 30}, {45, 30}, {45, 45}, {30, 45}}, Color(0.8, 0.4, 0.1, 0.6));
             c.draw_colored_polygon({{70, 2}, {62, 8}, {65, 18}, {75, 18}, {78, 8}, {78, 8}},
                                    Color(0.4, 0.9, 0.6, 0.5));
             c.draw_colored_polygon({{2, 30}, {20, 30}, {12, 38}, {20, 46}, {2, 46}}, Color(0.9, 0.9, 0.9, 0.4));
             std::vector<Vector2> star;
             for (int i = 0; i < 5; ++i) star.push_back(Vector2(48, 12) + Vector2::from_angle(TAU * i * 2 / 5) * 11);
             c.draw_colored_polygon(star, Color(0.6, 0.1, 0.9, 0.5));
             c.set_transform({40, 20}, 0.7f, 1.6f);
             oval({3, 2}, {10, 4}, Color(0.2, 0.3, 0.9, 0.6));
             c.draw_circle({-10, 6}, 5.5f, Color(0.9, 0.5, 0.2, 0.5));
             c.reset_transform();
         }},
        {"solid fills and shaded triangles",
         [&](Canvas& c) {
             c.draw_rect(Rect2(0.5f, 0.5f, 95, 20), Color(0.2, 0.9, 0.4, 0.5));
             c.draw_rect(Rect2(7, 22, 61, 9), Color(0.9, 0.1, 0.4, 1.0));
             c.draw_rect(Rect2(3, 33, 90, 9), Color(0.9, 0.1, 0.4, 1.0 / 255));
             c.draw_circle({70, 30}, 17, Color(0.1, 0.2, 0.9, 0.7));
             c.draw_triangle({0, 47}, {95, 40}, {30, 2}, Color(1, 0, 0, 0.6), Color(0, 1, 0, 1.0), Color(0, 0, 1, 0.0));
         }},
    };
    const Below belows[] = {{"opaque frame", true, Color(0.1, 0.1, 0.1)},
                            {"translucent frame", true, Color(0.0, 0.0, 1.0, 0.5)},
                            {"no clear", false, Color::transparent()}};
    for (const Below& below : belows)
        for (const Drawing& drawing : drawings) {
            const Image reference = drawn(1, 1, below, drawing);
            for (auto [lanes, threads] : {std::pair{4, 1}, {8, 1}, {1, 3}, {8, 3}}) {
                const Image fast = drawn(lanes, threads, below, drawing);
                int differing = 0, first = -1;
                for (int i = 0; i < 96 * 48; ++i)
                    if (std::memcmp(fast.data() + i * 4, reference.data() + i * 4, 4) != 0) {
                        if (first < 0) first = i;
                        ++differing;
                    }
                EXPECT_EQ(differing, 0) << drawing.what << " over " << below.what << ", " << lanes << " lanes, "
                                        << threads << " threads: first at " << first % 96 << "," << first / 96;
            }
        }
}

// More draws than a batch holds, so helpers draw batches while later ones are recorded: translucent
// sprites, shapes and texts piled on each other across every band edge, a picture over every pixel
// and a clear in the middle of the frame. A second canvas drawn in between finds the helpers taken.
TEST(BlendLanes, ThreadsDrawACrowdedFrameAsOneDoes) {
    const TextureRef round = round_sprite(), mixed = mixed_alpha_texture();
    Image backdrop = Image::create(200, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) backdrop.set_pixel(x, y, Color(x / 199.0, y / 119.0, 0.3, 1.0));
    const TextureRef ground = Texture::create(std::move(backdrop));
    auto crowd = [&](Canvas& c, int seed) {
        for (int i = 0; i < 700; ++i) {
            const float x = float((i * 37 + seed * 11) % 230) - 15.0f, y = float((i * 53 + seed * 7) % 150) - 15.0f;
            const Color tint(((i * 13) % 10) / 9.0, 1.0, ((i * 7) % 10) / 9.0, 0.35 + ((i * 3) % 7) / 10.0);
            switch (i % 5) {
                case 0: c.draw_texture_rect(round, Rect2(x, y, 29.5f, 27), tint); break;
                case 1: c.draw_texture_rect(mixed, Rect2(x + 30, y, -21, 13.5f), tint); break;
                case 2: c.draw_circle({x, y}, 3.0f + float(i % 9), tint); break;
                case 3: c.draw_line({x, y}, {x + 25, y + 9}, tint, 2.5f); break;
                default: c.draw_string({x, y}, "Aw", 11, tint); break;
            }
        }
    };
    auto frame = [&](int threads) {
        SoftwareCanvas c(200, 120), other(64, 40);
        c.set_threads(threads);
        other.set_threads(threads);
        c.begin_frame();
        c.clear(Color::black());
        crowd(c, 1);
        other.begin_frame();
        other.clear(Color(0.2, 0.2, 0.2));
        crowd(other, 2);
        other.end_frame();
        c.draw_texture_rect(ground, Rect2(0, 0, 200, 120));
        crowd(c, 3);
        c.clear(Color(0.0, 0.0, 0.5, 0.5));
        crowd(c, 4);
        c.end_frame();
        return std::pair{c.image(), other.image()};
    };
    const auto [reference, reference_other] = frame(1);
    for (int threads : {2, 5}) {
        const auto [image, other] = frame(threads);
        EXPECT_EQ(std::memcmp(image.data(), reference.data(), size_t(200 * 120 * 4)), 0) << threads << " threads";
        EXPECT_EQ(std::memcmp(other.data(), reference_other.data(), size_t(64 * 40 * 4)), 0) << threads << " threads";
    }
}

// Calls are kept as made and worked out later, a batch at a time: every kind of call, each under its
// own transform, drawn in batches on one thread and on helpers, gives the pixels it gives when the
// image is read after every call, so each is worked out on its own.
TEST(BlendLanes, KeptCallsDrawAsCallsDrawnOneByOne) {
    const TextureRef round = round_sprite(), mixed = mixed_alpha_texture();
    auto call = [&](Canvas& c, int i) {
        const float x = float((i * 37) % 210) - 10.0f, y = float((i * 53) % 130) - 10.0f;
        const Color tint(((i * 13) % 10) / 9.0, 0.8, ((i * 7) % 10) / 9.0, 0.3 + ((i * 3) % 7) / 10.0);
        if (i % 4 == 0) c.set_transform({x, y}, 0.3f * float(i % 5), 0.5f + float(i % 3) * 0.5f);
        else c.reset_transform();
        const Vector2 at = i % 4 == 0 ? Vector2() : Vector2(x, y);
        switch (i % 10) {
            case 0: c.draw_texture_rect(round, Rect2(at, {22, 19.5f}), tint); break;
            case 1: c.draw_texture_rect_region(mixed, Rect2(at, {-17, 12}), Rect2(1, 1, 5, 3), tint); break;
            case 2: c.draw_circle(at, 2.0f + float(i % 11), tint); break;
            case 3: c.draw_line(at, at + Vector2(23, 8), tint, 3.0f); break;
            case 4:
                c.draw_colored_polygon({at, at + Vector2(20, 0), at + Vector2(20, 6), at + Vector2(7, 6),
                                        at + Vector2(7, 18), at + Vector2(0, 18)},
                                       tint);
                break;
            case 5: c.draw_polyline({at, at + Vector2(9, 14), at + Vector2(18, 2)}, tint, 2.0f, i % 3 == 0); break;
            case 6: c.draw_arc(at, 9.0f, 0.2f, 4.0f, 12, tint, 2.5f); break;
            case 7: c.draw_rect(Rect2(at, {15, 11}), tint, i % 3 != 0, 2.0f); break;
            case 8:
                c.draw_triangle(at, at + Vector2(16, 3), at + Vector2(5, 14), tint, Color(1, 0, 0, 0.5), BLUE);
                break;
            default: c.draw_string(at, "Kw", 12, tint); break;
        }
    };
    constexpr int CALLS = 900;  // a few batches
    SoftwareCanvas one_by_one(200, 120);
    one_by_one.set_threads(1);
    one_by_one.begin_frame();
    one_by_one.clear(Color::black());
    for (int i = 0; i < CALLS; ++i) {
        call(one_by_one, i);
        ASSERT_FALSE(one_by_one.image().is_empty());
    }
    one_by_one.end_frame();
    for (int threads : {1, 4}) {
        SoftwareCanvas kept(200, 120);
        kept.set_threads(threads);
        kept.begin_frame();
        kept.clear(Color::black());
        for (int i = 0; i < CALLS; ++i) call(kept, i);
        kept.end_frame();
        EXPECT_EQ(std::memcmp(kept.image().data(), one_by_one.image().data(), size_t(200 * 120 * 4)), 0)
            << threads << " threads";
    }
}

}  // namespace
