/*
 * Checks the window canvas by drawing in a child process and examining in the parent what the
 * child left in files. The fixture supplies a virtual display when none is set, and the macro
 * turns the child's exit code into a skip, a failure or leave to go on. Pictures, counts and error
 * texts travel through the fixture's temporary folder. The last test opens no window and checks
 * how the drawing method is chosen from device files and the user's setting.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "canvas_scene.hpp"
#include "plume/canvas_sdl.hpp"
#include "support/virtual_display.hpp"

namespace {

using namespace plume;
using namespace canvas_test;
using marrowby::testing::CHILD_SKIP;

class SdlCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY is treated like an unset one.
        if (!display || !*display) {
            std::string why;
            if (!xvfb.start(why)) GTEST_SKIP() << "no display could be opened: " << why;
        }
    }
    // GoogleTest runs this after a skip in SetUp as well, so stop() is also reached when the
    // display failed to start or was not needed.
    void TearDown() override { xvfb.stop(); }

    // Runs `body` with a fresh SdlCanvas in a child; gives its exit code (CHILD_SKIP when no window opens).
    int run_child(const std::function<int(SdlCanvas&)>& body) {
        return marrowby::testing::run_in_child([&] {
            // Set inside the child, which leaves the parent's environment alone, and before the
            // canvas is created, because SDL picks its video driver when video starts.
            setenv("SDL_VIDEODRIVER", "x11", 1);
            SdlCanvas::Options opts;
            opts.title = "plume canvas test";
            opts.vsync = false;
            std::string error;
            std::unique_ptr<SdlCanvas> canvas = SdlCanvas::create(opts, &error);
            if (!canvas) {
                // The exit code can carry just a number, so the reason goes into a file that the
                // parent adds to its skip message.
                std::ofstream(dir.file("error.txt")) << error;
                return CHILD_SKIP;
            }
            return body(*canvas);
        });
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir.file(name));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    marrowby::testing::VirtualDisplay xvfb;
    TempDir dir;
};

// This is a macro because GTEST_SKIP and ASSERT_EQ return from the function they stand in; in a
// helper they would leave the helper and the test would run on. The body is a single macro
// argument, so a comma outside parentheses, even within its braces, would split it.
#define RUN_WINDOW_CHILD(body)                                                                      \
    do {                                                                                            \
        const int rc_ = run_child(body);                                                            \
        if (rc_ == CHILD_SKIP) GTEST_SKIP() << "no display could be opened: " << read("error.txt"); \
        ASSERT_EQ(rc_, 0) << read("error.txt");                                                     \
    } while (0)

TEST_F(SdlCanvasTest, DrawsTheSceneToAScreenshot) {
    const std::string png = dir.file("sdl_scene.png");
    RUN_WINDOW_CHILD([&](SdlCanvas& canvas) {
        draw_scene(canvas);
        // The picture is saved before present(), since SDL does not promise that the back buffer
        // keeps its contents afterwards.
        const bool saved = canvas.save_png(png);
        canvas.present();
        return saved ? 0 : 1;
    });
    Image img;
    ASSERT_TRUE(img.load_png(png));
    ASSERT_EQ(img.width(), 1280);
    ASSERT_EQ(img.height(), 720);
    // Interiors only: edge pixels may differ between renderers.
    struct Sample {
        const char* what;
        int x, y;
        Color want;
    } samples[] = {
        {"background", 640, 700, BG},
        {"filled rect", 120, 70, RED},
        {"outline", 260, 70, GREEN},
        {"outline interior", 360, 70, BG},
        {"circle", 800, 100, MAGENTA},
        {"concave polygon arm", 920, 60, ORANGE},
        {"concave polygon notch", 970, 60, BG},
        {"texture quadrant", 340, 360, RED},
        {"texture quadrant", 420, 440, Color::white()},
        {"texture region", 660, 360, GREEN},
        {"rotated rect", 1150, 150, YELLOW},
        {"rotated rect old corner", 1167, 167, BG},
        {"scaled texture", 135, 605, GREEN},
        {"overlay on top", 1150, 640, Color::white()},
    };
    for (const Sample& s : samples) EXPECT_TRUE(pixel_is(img, s.x, s.y, s.want, 0.05f)) << s.what;
    // The shapes of glyphs depend on the font, so the text checks count inked pixels in an area
    // instead of sampling single points.
    EXPECT_GT(ink_in(img, 760, 360, 900, 400), 200) << "text";
    EXPECT_GT(ink_in(img, 1000, 550, 1035, 600), 100) << "rotated text";
}

TEST_F(SdlCanvasTest, BatchesShapesThatShareATexture) {
    const std::string out = dir.file("counts.txt");
    RUN_WINDOW_CHILD([&](SdlCanvas& canvas) {
        const TextureRef tex = quadrant_texture();
        canvas.begin_frame();
        canvas.clear(BG);
        for (int i = 0; i < 50; ++i) canvas.draw_rect(Rect2(i * 10, 0, 8, 8), RED);
        for (int i = 0; i < 50; ++i) canvas.draw_texture_rect(tex, Rect2(i * 10, 20, 8, 8));
        // This touches none of the earlier shapes, yet it is not merged into the first flat run:
        // the textured run lies between them.
        canvas.draw_rect(Rect2(0, 40, 8, 8), RED);
        canvas.end_frame();
        // The counters live in the child's canvas, so they are written to a file for the parent to
        // compare.
        std::ofstream(out) << canvas.geometry_calls() << " " << canvas.uploaded_textures();
        canvas.present();
        return 0;
    });
    // Flat shapes, then the textured run, then a flat shape again: three calls, one upload.
    EXPECT_EQ(read("counts.txt"), "3 1");
}

// A GPU is told by its device nodes; without one the window draws through the software canvas, unless
// the user asked SDL for a renderer.
TEST(WindowRaster, FollowsTheGpuDeviceNodesAndTheUsersRenderDriver) {
    // A null render_driver means that the user set none, and the empty string must give the same
    // choice. The "dri/by-path" entry shows that a dri folder alone does not count as a GPU.
    struct Case {
        const char* what;
        std::vector<std::string> nodes;  // made under the device folder
        const char* render_driver;
        WindowRaster want;
    } cases[] = {
        {"no GPU", {"null", "dri/by-path"}, nullptr, WindowRaster::SoftwareCanvas},
        {"no GPU, empty driver", {}, "", WindowRaster::SoftwareCanvas},
        {"render node", {"dri/renderD128"}, nullptr, WindowRaster::Renderer},
        {"card only", {"dri/card0"}, nullptr, WindowRaster::Renderer},
        {"NVIDIA's driver", {"nvidiactl", "nvidia0"}, nullptr, WindowRaster::Renderer},
        {"the user's SDL renderer", {}, "software", WindowRaster::Renderer},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's nodes from deciding the next.
        TempDir dev;
        for (const std::string& node : c.nodes) {
            std::filesystem::create_directories((dev.path() / node).parent_path());
            // Opening the stream creates an empty ordinary file, so the choice has to work from
            // names and cannot depend on real devices.
            std::ofstream(dev.path() / node);
        }
        EXPECT_EQ(choose_window_raster(dev.path().string(), c.render_driver), c.want) << c.what;
    }
}

}  // namespace
