#pragma once
// One scene with every primitive, drawn by the software and SDL tests, and helpers to read it back.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/image.hpp"
#include "plume/texture.hpp"

namespace canvas_test {

using namespace plume;

inline const Color BG(0.1, 0.1, 0.1);
inline const Color RED(1.0, 0.0, 0.0);
inline const Color GREEN(0.0, 1.0, 0.0);
inline const Color BLUE(0.0, 0.0, 1.0);
inline const Color YELLOW(1.0, 1.0, 0.0);
inline const Color CYAN(0.0, 1.0, 1.0);
inline const Color MAGENTA(1.0, 0.0, 1.0);
inline const Color ORANGE(1.0, 0.5, 0.0);

// 4 x 4 picture in quadrants: red top left, green top right, blue bottom left, white bottom right.
inline TextureRef quadrant_texture() {
    Image img = Image::create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.set_pixel(x, y, y < 2 ? (x < 2 ? RED : GREEN) : (x < 2 ? BLUE : Color::white()));
    return Texture::create(std::move(img));
}

// The U-shaped concave polygon: its notch (940..1000, 20..140) stays empty.
inline std::vector<Vector2> u_polygon() {
    return {{900, 20}, {940, 20}, {940, 140}, {1000, 140}, {1000, 20}, {1040, 20}, {1040, 180}, {900, 180}};
}

inline void draw_scene(Canvas& c) {
    const TextureRef tex = quadrant_texture();
    c.begin_frame();
    c.clear(BG);
    // The overlay is issued first and covered later by a normal rect: it must still end up on top.
    c.begin_overlay();
    c.draw_rect(Rect2(1100, 600, 100, 80), Color::white());
    c.end_overlay();

    c.draw_rect(Rect2(20, 20, 200, 100), RED);
    c.draw_rect(Rect2(260, 20, 200, 100), GREEN, false, 6.0f);
    c.draw_line({20, 160}, {460, 160}, BLUE, 8.0f);
    c.draw_polyline({{20, 200}, {120, 260}, {220, 200}}, YELLOW, 6.0f);
    c.draw_polyline({{260, 200}, {460, 200}, {360, 280}}, Color::white(), 4.0f, true);
    c.draw_arc({600, 100}, 60, 0.0f, float(PI), 32, CYAN, 6.0f);
    c.draw_circle({800, 100}, 50, MAGENTA);
    c.draw_colored_polygon(u_polygon(), ORANGE);
    c.draw_triangle({20, 320}, {220, 320}, {120, 480}, RED, GREEN, BLUE);
    c.draw_texture_rect(tex, Rect2(300, 320, 160, 160));
    c.draw_texture_rect(tex, Rect2(500, 320, 80, 80), Color(1.0, 1.0, 1.0, 0.5));
    c.draw_texture_rect_region(tex, Rect2(620, 320, 80, 80), Rect2(2, 0, 2, 2));

    c.draw_string({760, 400}, "Plume", 40, Color::white());
    c.draw_string({1000, 400}, "MID", 20, Color::white(), TextAlign::CENTER, 200.0f);
    c.draw_string({760, 450}, "A long line that gets squeezed", 20, Color::white(), TextAlign::LEFT, -1.0f, 100.0f);

    c.set_transform({1000, 550}, float(PI / 2), 1.0f);
    c.draw_string({0, 0}, "ROT", 30, Color::white());
    c.set_transform({1150, 150}, float(PI / 4), 1.0f);
    c.draw_rect(Rect2(-20, -20, 40, 40), YELLOW);
    c.set_transform({100, 600}, 0.0f, 2.0f);
    c.draw_texture_rect(tex, Rect2(0, 0, 20, 20));
    c.reset_transform();

    c.draw_rect(Rect2(1100, 600, 100, 80), Color::black());
    c.end_frame();
}

inline bool near(Color a, Color b, float eps = 0.03f) { return a.is_equal_approx(b, eps); }

inline ::testing::AssertionResult pixel_is(const Image& img, int x, int y, Color want, float eps = 0.03f) {
    const Color got = img.get_pixel(x, y);
    if (near(got, want, eps)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.to_html() << ", want "
                                         << want.to_html();
}

// Pixels of a box brighter than the background: where text ink landed.
inline int ink_in(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.get_pixel(x, y).get_v() > 0.5f) ++n;
    return n;
}

// Mean x of the ink in a box, -1 when there is none.
inline double ink_centre_x(const Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.get_pixel(x, y).get_v() > 0.5f) {
                sum += x;
                ++n;
            }
    return n ? sum / n : -1.0;
}

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("plume_canvas_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace canvas_test
