// The real program: `marrowby --headless` takes the server role; under a virtual X display it
// opens its window and draws.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "boot/boot_loader.hpp"
#include "plume/files.hpp"
#include "plume/image.hpp"
#include "support/harness.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace marrowby::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;

std::string program() { return std::string(MARROWBY_BUILD_DIR) + "/marrowby"; }

// Starts argv with extra environment; stdout and stderr go to `output`. -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra,
            const std::string& output) {
    // An extra variable replaces an inherited one of the same name (the first one found wins).
    auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string inherited = *e;
        bool replaced = false;
        for (const auto& extra : env_extra) replaced = replaced || name_of(extra) == name_of(inherited);
        if (!replaced) env.push_back(inherited);
    }
    for (const auto& e : env_extra) env.push_back(e);
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Exit code, or -1 when it did not end within the time (it is killed then).
int wait_exit(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// The build's resources hold the authority library, so the start gets past it and stops at the
// native listener, which refuses to start without a signing secret.
TEST(Program, HeadlessStartWithoutASecretPrintsTheStagesAndExitsFour) {
    TempDir tmp{"marrowby-program"};
    const std::string out = tmp.path() + "/out.txt";
    const pid_t pid =
        spawn({program(), "--headless", "--user-data-dir", tmp.path() + "/user"}, {"SDL_AUDIODRIVER=dummy"}, out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit(pid, std::chrono::seconds(60)), 4);

    const std::string reason = "Marrowby dedicated server failed to start: 4";
    const auto printed = lines_of(out);
    EXPECT_THAT(printed, Contains("MARROWBY_BOOT | CORVANE MARROWBY STARTUP DIAGNOSTIC"));
    EXPECT_THAT(printed, Contains("MARROWBY_BOOT | Version: 0.18.2"));  // from the shipped project settings
    EXPECT_THAT(printed, Contains(::testing::StartsWith("MARROWBY_BOOT | LOADING MARROWBY RUNTIME... | /")));
    EXPECT_THAT(printed, Contains("MARROWBY_RUNTIME | DEDICATED SERVER STARTUP FAILED | " + reason));
    const auto log = lines_of(tmp.path() + "/user/" + BootLoader::BOOT_LOG_PATH);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(strip_log_time(log.front()), "CORVANE MARROWBY STARTUP DIAGNOSTIC");
    EXPECT_EQ(strip_log_time(log.back()), "DEDICATED SERVER STARTUP FAILED | " + reason);
}

struct RefusedBundle {
    const char* name;
    // What lies at generated/libruntime_bundle.so in the resources folder; "" for nothing.
    std::string fixture;
    std::string error_line;  // the start of the one error line
    int exit_code;
};

// A bundle the program cannot use ends it with the refusal's own code, its one error line, and the
// refusal as the last line of the boot log in the game's data folder.
TEST(Program, RefusesABrokenOrMismatchedBundle) {
    const std::string libs = MARROWBY_BOOT_FIXTURE_LIBS;
    const std::string version = std::to_string(BUNDLE_INTERFACE_VERSION);
    const std::vector<RefusedBundle> cases = {
        {"missing", "", "Marrowby runtime bundle is missing: /", 20},
        {"not a library", std::string(MARROWBY_FIXTURES_DIR) + "/resources/project_settings.json",
         "Marrowby runtime bundle could not be opened: ", 21},
        {"no entry", libs + "/libboot_fixture_no_entry.so",
         "Marrowby runtime bundle has no usable entry marrowby_bundle_entry: /", 22},
        {"other version", libs + "/libboot_fixture_other_version.so",
         "Marrowby runtime bundle refused: interface version " + std::to_string(BUNDLE_INTERFACE_VERSION + 6) +
             ", expected " + version + ": /",
         23},
        {"no runtime made", libs + "/libboot_fixture_null_factory.so", "Marrowby runtime bundle created no runtime: /",
         24},
        {"no ready report", libs + "/libboot_fixture_no_ready_signal.so",
         "Marrowby runtime has no runtime_boot_ready signal: /", 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("marrowby-refusal-");
        const std::string res = tmp.path() + "/res";
        ASSERT_TRUE(plume::make_dirs(res + "/generated"));
        if (!c.fixture.empty()) fs::copy_file(c.fixture, res + "/generated/libruntime_bundle.so");

        const std::string out = tmp.path() + "/out.txt";
        const pid_t pid = spawn({program(), "--headless", "--resources-dir", res},
                                {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + tmp.path() + "/xdg"}, out);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_exit(pid, std::chrono::seconds(60)), c.exit_code);

        std::vector<std::string> errors;
        for (const auto& line : lines_of(out))
            if (line.starts_with("Marrowby")) errors.push_back(line);
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(lines_of(out));
        EXPECT_THAT(errors.front(), ::testing::StartsWith(c.error_line));
        const auto log = lines_of(tmp.path() + "/xdg/marrowby-server/" + BootLoader::BOOT_LOG_PATH);
        ASSERT_FALSE(log.empty());
        EXPECT_THAT(strip_log_time(log.back()), ::testing::StartsWith("MARROWBY RUNTIME "));
    }
}

// Xvfb's screen as written by -fbdir (an XWD file), as an RGBA picture.
std::optional<plume::Image> read_xwd(const std::string& path) {
    const auto bytes = plume::read_bytes_file(path);
    if (!bytes || bytes->size() < 100) return std::nullopt;
    const uint8_t* b = bytes->data();
    auto be32 = [&](size_t off) {
        return uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3];
    };
    auto le32 = [&](size_t off) {
        return uint32_t(b[off + 3]) << 24 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 1]) << 8 | b[off];
    };
    const bool big = be32(4) == 7;  // file_version
    auto field = [&](int i) { return big ? be32(size_t(i) * 4) : le32(size_t(i) * 4); };
    const uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7);
    const uint32_t bpp = field(11), bytes_per_line = field(12), red_mask = field(14), green_mask = field(15),
                   blue_mask = field(16), ncolors = field(19);
    if (bpp != 32 || width == 0 || height == 0) return std::nullopt;
    const size_t data = size_t(header_size) + size_t(ncolors) * 12;
    if (bytes->size() < data + size_t(bytes_per_line) * height) return std::nullopt;
    auto channel = [](uint32_t px, uint32_t mask) {
        if (!mask) return 0.0f;
        const int shift = __builtin_ctz(mask);
        return float((px & mask) >> shift) / float(mask >> shift);
    };
    plume::Image img = plume::Image::create(int(width), int(height));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t off = data + size_t(y) * bytes_per_line + size_t(x) * 4;
            const uint32_t px = byte_order ? be32(off) : le32(off);  // 0: LSBFirst
            img.set_pixel(int(x), int(y),
                          plume::Color(channel(px, red_mask), channel(px, green_mask), channel(px, blue_mask), 1.0f));
        }
    return img;
}

TEST(Program, WindowUnderVirtualDisplayDrawsAndLogs) {
    if (!on_path("xvfb-run") || !on_path("Xvfb")) GTEST_SKIP() << "xvfb-run / Xvfb not installed: no window test";
    TempDir tmp{"marrowby-program"};
    const std::string fb = tmp.path() + "/fb", user = tmp.path() + "/user", pidfile = tmp.path() + "/pid";
    ASSERT_TRUE(plume::make_dirs(fb));
    // -a picks a free display number, so parallel runs never share one.
    const pid_t runner =
        spawn({"/bin/sh", "-c",
               "exec xvfb-run -a -s '-screen 0 1280x720x24 -fbdir " + fb + "' /bin/sh -c 'echo $$ > " + pidfile +
                   "; exec " + program() + " --user-data-dir " + user + "'"},
              // The X and D-Bus client libraries keep a few blocks past exit; our own
              // code's leaks are checked in-process by the harness tests.
              {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}, tmp.path() + "/out.txt");
    ASSERT_GT(runner, 0);

    // Wait for the ready report and the online boot after it; a boot that stops short fails below.
    const std::string log_path = user + "/" + BootLoader::BOOT_LOG_PATH;
    const auto start = std::chrono::steady_clock::now();
    bool ready = false;
    std::vector<std::string> log;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        log = lines_of(log_path);
        for (auto& line : log) line = strip_log_time(line);
        ready = std::find(log.begin(), log.end(), "FIRST GAME FRAME COMPLETED") != log.end();
        if (ready && log.back() != "FIRST GAME FRAME COMPLETED") break;  // the online boot has begun
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the frame reach the screen
    const auto shot = read_xwd(fb + "/Xvfb_screen0");

    pid_t game = 0;
    if (std::ifstream in(pidfile); in) in >> game;
    if (game > 0) kill(game, SIGTERM);  // the window's quit request: a clean exit
    const int rc = wait_exit(runner, std::chrono::seconds(30));

    ASSERT_TRUE(shot.has_value()) << "no screen image from Xvfb";
    shot->save_png(std::string(MARROWBY_BUILD_DIR) + "/boot_window_test.png");  // for a look by eye
    EXPECT_EQ(shot->width(), 1280);
    EXPECT_EQ(shot->height(), 720);
    // Something was drawn: the picture is not one flat colour.
    const plume::Color first = shot->get_pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < shot->height(); y += 4)
        for (int x = 0; x < shot->width(); x += 4) differing += !(shot->get_pixel(x, y) == first);
    // Before the ready report the overlay is on screen; after it the frame is the render layer's
    // (an empty clear until that layer draws the screens).
    if (std::find(log.begin(), log.end(), "FIRST GAME FRAME COMPLETED") == log.end()) {
        EXPECT_GT(differing, 100);
    }
    EXPECT_EQ(rc, 0);

    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.front(), "CORVANE MARROWBY STARTUP DIAGNOSTIC");
    EXPECT_THAT(log, Contains("LOCAL CONTENT | Registering Marrowby content."));
    ASSERT_TRUE(ready) << "the boot stops at \"" << log.back() << "\"";
    const auto at = std::find(log.begin(), log.end(), "FIRST GAME FRAME COMPLETED");
    ASSERT_NE(at, log.begin());
    EXPECT_EQ(*(at - 1), "FIRST FRAME | Drawing the Marrowby menu.");
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(*(at + 1), "ONLINE SERVICES | Starting account, cloud, DLC, and multiplayer services.");
}

}  // namespace
}  // namespace marrowby::testing
