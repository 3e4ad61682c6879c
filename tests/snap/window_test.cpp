// The game view in the real SDL window shows what the software canvas draws, through SDL's renderer
// and through the window surface of a machine without a GPU: one frame of a fixture
// drawn on both, the window's pixels read back and compared: within a tolerance from the renderer,
// exactly from the window surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "plume/canvas_sdl.hpp"
#include "plume/canvas_software.hpp"
#include "plume/files.hpp"
#include "plume/resources.hpp"
#include "snap/snapshot.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

namespace {

using marrowby::testing::CHILD_SKIP;
using plume::Image;

// A channel this far apart (of 255) makes a pixel count as different.
constexpr int CHANNEL_TOLERANCE = 24;

struct Difference {
    int differing = 0;
    double mean = 0.0;  // mean absolute channel difference, of 255
    int first_x = -1, first_y = -1;
};

// Colour only: the window's alpha is whatever its visual gives.
Difference compare_rgb(const Image& a, const Image& b) {
    Difference d;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint8_t* p = a.pixel_ptr(x, y);
            const uint8_t* q = b.pixel_ptr(x, y);
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(int(p[c]) - int(q[c]));
                sum += diff;
                worst = std::max(worst, diff);
            }
            if (worst > CHANNEL_TOLERANCE && d.differing++ == 0) {
                d.first_x = x;
                d.first_y = y;
            }
        }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

// Brighter where the two differ more, eight times the largest channel difference.
Image difference_image(const Image& a, const Image& b) {
    Image out = Image::create(a.width(), a.height(), plume::Color(0, 0, 0, 1));
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a.pixel_ptr(x, y)[c]) - int(b.pixel_ptr(x, y)[c])));
            const float v = std::min(1.0f, worst * 8 / 255.0f);
            out.set_pixel(x, y, plume::Color(v, v, v, 1));
        }
    return out;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct WindowCase {
    const char* fixture;
    int width, height;  // the window; the logical canvas is letterboxed into it
    plume::WindowRaster raster = plume::WindowRaster::Renderer;
};

const char* raster_name(plume::WindowRaster raster) {
    return raster == plume::WindowRaster::Renderer ? "renderer" : "software";
}

// gtest prints a case by its name, not its bytes.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.fixture << " in " << c.width << "x" << c.height << " (" << raster_name(c.raster) << ")";
}

class GameViewWindow : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        std::string why;
        if (!display.start(why, 1600, 900)) GTEST_SKIP() << "no virtual display: " << why;
    }
    void TearDown() override { display.stop(); }

    // In a child: the runtime booted on the window, the fixture applied, one frame drawn on the
    // software canvas and then on the window, both written out.
    int draw_both(const WindowCase& c) {
        return marrowby::testing::run_in_child([&] {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            plume::set_resources_dir(std::string(MARROWBY_BUILD_DIR) + "/res");
            auto fail = [&](const std::string& why, int code) {
                std::ofstream(dir.file("error.txt")) << why;
                return code;
            };
            plume::SdlCanvas::Options options;
            options.title = "Marrowby window test";
            options.width = c.width;
            options.height = c.height;
            options.vsync = false;
            std::string error;
            std::unique_ptr<plume::SdlCanvas> renderer;
            std::unique_ptr<plume::SdlSurfaceWindow> surface;
            if (c.raster == plume::WindowRaster::Renderer) renderer = plume::SdlCanvas::create(options, &error);
            else surface = plume::SdlSurfaceWindow::create(options, &error);
            if (!renderer && !surface) return fail(error, CHILD_SKIP);
            plume::Canvas& window = renderer ? static_cast<plume::Canvas&>(*renderer) : surface->canvas();

            const auto text = plume::read_text_file(std::string(MARROWBY_FIXTURES_DIR) + "/screens/" + c.fixture);
            if (!text) return fail("no fixture " + std::string(c.fixture), 1);
            const plume::Dictionary fixture = marrowby::snap::parse_fixture(*text, &error);
            if (!error.empty()) return fail(error, 1);
            marrowby::snap::SnapshotSession session;
            if (!session.boot(window)) return fail("the runtime did not boot", 1);
            if (!marrowby::snap::apply_fixture(session.runtime(), "game", fixture, &error)) return fail(error, 1);

            // A window showing an earlier frame is sent only the rows changed since, and a frame
            // that repeats the last one is not sent at all: it must show the frame all the same.
            if (surface) {
                const plume::Vector2 at = session.runtime().player_pos;
                session.runtime().player_pos = at + plume::Vector2(60, 25);
                session.draw(window);
                surface->present();
                session.runtime().player_pos = at;
            }
            plume::SoftwareCanvas software;
            session.draw(software);
            session.draw(window);
            Image shown;
            if (renderer) {
                shown = renderer->read_window();
                renderer->present();
            } else if (surface->present()) {
                session.draw(window);
                if (!surface->canvas().frame_unchanged()) return fail("a repeated frame was drawn again", 1);
                if (surface->present()) shown = surface->read_window();
            }
            if (shown.is_empty()) return fail("the window could not be read back", 1);
            if (!software.save_png(dir.file("software.png")) || !shown.save_png(dir.file("window.png")))
                return fail("the frames could not be written", 1);
            return 0;
        });
    }

    marrowby::testing::VirtualDisplay display;
    marrowby::testing::TempDir dir{"marrowby-window"};
};

TEST_P(GameViewWindow, ShowsWhatTheSoftwareCanvasDraws) {
    const WindowCase& c = GetParam();
    const int rc = draw_both(c);
    if (rc == CHILD_SKIP) GTEST_SKIP() << "no window could be opened: " << read_text(dir.file("error.txt"));
    ASSERT_EQ(rc, 0) << read_text(dir.file("error.txt"));

    Image frame, shown;
    ASSERT_TRUE(frame.load_png(dir.file("software.png")));
    ASSERT_TRUE(shown.load_png(dir.file("window.png")));
    ASSERT_EQ(shown.width(), c.width);
    ASSERT_EQ(shown.height(), c.height);
    const Image expected = marrowby::snap::letterbox(frame, c.width, c.height);

    const Difference d = compare_rgb(shown, expected);
    const int pixels = c.width * c.height;
    // The software raster is the canvas itself: only the copy into the window stands between.
    if (c.raster == plume::WindowRaster::SoftwareCanvas) {
        EXPECT_EQ(d.differing, 0) << "first at (" << d.first_x << ", " << d.first_y << ")";
    }
    // Blends round apart by a step or two and a rare edge lands a pixel apart; the picture may not.
    EXPECT_LT(d.differing, pixels / 2000)
        << d.differing << " of " << pixels << " pixels differ, first at (" << d.first_x << ", " << d.first_y << ")";
    EXPECT_LT(d.mean, 1.0);
    if (HasFailure()) {
        const std::string stem = std::string(MARROWBY_BUILD_DIR) + "/window_test_" + raster_name(c.raster) + "_" +
                                 std::to_string(c.width) + "x" + std::to_string(c.height) + "_";
        shown.save_png(stem + "window.png");  // for a look by eye
        expected.save_png(stem + "software.png");
        difference_image(shown, expected).save_png(stem + "difference.png");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GameViewWindow,
    ::testing::Values(WindowCase{"plaza_lot_night.json", 1280, 720}, WindowCase{"plaza_office_day.json", 1280, 720},
                      // wider than the canvas: bars left and right
                      WindowCase{"hotel_lobby_dusk.json", 1600, 720},
                      // taller: bars above and below
                      WindowCase{"plaza_lot_day.json", 1280, 900},
                      // a window without a GPU, at the canvas's size and letterboxed
                      WindowCase{"plaza_lot_night.json", 1280, 720, plume::WindowRaster::SoftwareCanvas},
                      WindowCase{"hotel_lobby_dusk.json", 1600, 720, plume::WindowRaster::SoftwareCanvas},
                      WindowCase{"plaza_lot_day.json", 1280, 900, plume::WindowRaster::SoftwareCanvas}),
    [](const ::testing::TestParamInfo<WindowCase>& info) {
        std::string stem = info.param.fixture;
        stem = stem.substr(0, stem.find('.'));
        return stem + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
               raster_name(info.param.raster);
    });

}  // namespace
