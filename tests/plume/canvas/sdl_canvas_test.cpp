#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <cstdlib>
#include <thread>

#include "canvas_scene.hpp"
#include "plume/canvas_sdl.hpp"

extern char** environ;

namespace {

using namespace plume;
using namespace canvas_test;

bool on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A private Xvfb for this test process, when there is no display to use. Display numbers are picked
// by pid and retried, since parallel test processes start their own servers at the same time.
class PrivateXvfb {
public:
    bool start(std::string& why) {
        if (!on_path("Xvfb")) {
            why = "no display and no Xvfb";
            return false;
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int n = 200 + int((unsigned(getpid()) * 7919u + unsigned(attempt) * 104729u) % 5000u);
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(sock.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
            const std::string display = ":" + std::to_string(n);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr};
            const int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&fa);
            if (rc != 0) {
                why = "Xvfb did not start";
                return false;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline) {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the race for this number
                    pid_ = -1;
                    break;
                }
                if (access(sock.c_str(), F_OK) == 0) {
                    setenv("DISPLAY", display.c_str(), 1);
                    set_display_ = true;
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stop();
        }
        why = "no free display number for Xvfb";
        return false;
    }
    void stop() {
        if (set_display_) unsetenv("DISPLAY");  // the next test must not find a dead server
        set_display_ = false;
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~PrivateXvfb() { stop(); }

private:
    pid_t pid_ = -1;
    bool set_display_ = false;
};

// The window work runs in a forked child that leaves with _exit(): SDL unloads the X11 and GL libraries
// when it quits, and their leftovers (leaks LeakSanitizer cannot attribute, exit handlers of unloaded
// code) must not fail this process at exit. The child reports through files in the temp dir.
constexpr int CHILD_SKIP = 77;

class SdlCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            std::string why;
            if (!xvfb.start(why)) GTEST_SKIP() << "no display could be opened: " << why;
        }
    }
    void TearDown() override { xvfb.stop(); }

    // Runs `body` with a fresh SdlCanvas in a child; gives its exit code (CHILD_SKIP when no window opens).
    int run_child(const std::function<int(SdlCanvas&)>& body) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            SdlCanvas::Options opts;
            opts.title = "plume canvas test";
            opts.vsync = false;
            std::string error;
            std::unique_ptr<SdlCanvas> canvas = SdlCanvas::create(opts, &error);
            if (!canvas) {
                std::ofstream(dir.file("error.txt")) << error;
                _exit(CHILD_SKIP);
            }
            const int rc = body(*canvas);
            canvas.reset();
            _exit(rc);
        }
        if (pid < 0) return -1;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir.file(name));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    PrivateXvfb xvfb;
    TempDir dir;
};

#define RUN_WINDOW_CHILD(body)                                                                     \
    do {                                                                                           \
        const int rc_ = run_child(body);                                                           \
        if (rc_ == CHILD_SKIP) GTEST_SKIP() << "no display could be opened: " << read("error.txt"); \
        ASSERT_EQ(rc_, 0) << read("error.txt");                                                    \
    } while (0)

TEST_F(SdlCanvasTest, DrawsTheSceneToAScreenshot) {
    const std::string png = dir.file("sdl_scene.png");
    RUN_WINDOW_CHILD([&](SdlCanvas& canvas) {
        draw_scene(canvas);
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
        canvas.draw_rect(Rect2(0, 40, 8, 8), RED);
        canvas.end_frame();
        std::ofstream(out) << canvas.geometry_calls() << " " << canvas.uploaded_textures();
        canvas.present();
        return 0;
    });
    // Flat shapes, then the textured run, then a flat shape again: three calls, one upload.
    EXPECT_EQ(read("counts.txt"), "3 1");
}

}  // namespace
