/*
 * Takes the application object from flag parsing to whole runs: headless, ended by an os exit
 * request, and windowed on SDL's dummy drivers. Each run hands a scripted node to App::run; the
 * node's callbacks record what arrives and end the loop, and run returns the exit code they chose.
 * Display name, paths and exit request belong to the process and not to an App, so the fixture
 * resets them around each test.
 */
#include "plume/app.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "plume/audio.hpp"
#include "plume/canvas_sdl.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"
#include "support/loaded_library.hpp"
#include "tree_fixture.hpp"

using namespace plume;
using marrowby::testing::library_loaded;
using tree_test::make_node;

namespace {

// The os display state is process-wide; every test starts and ends from the same place.
struct AppTest : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        set_headless(false);
        set_display_driver_name("");
        // The exit-request test leaves a request of 3 behind; if it stayed set, a later App::run
        // in the same process could end early.
        clear_exit_request();
        set_resources_dir("");
        set_user_data_dir("");
        set_app_settings({});
    }
};

}  // namespace

TEST_F(AppTest, ParsesEngineFlagsAndPassesTheRestThrough) {
    // argv starts with the program name, which is not passed on in rest. errors is the number of
    // error entries the log captured while parsing.
    struct Case {
        std::vector<std::string> argv;
        bool headless;
        std::string res, user;
        std::vector<std::string> rest;
        size_t errors;
    };
    // The two spellings of a path flag are equal and the later one wins, so /a followed by /b
    // gives /b. A flag without a value, be it last in line or with nothing after the equals sign,
    // logs one error and leaves the path empty.
    const std::vector<Case> cases = {
        {{"marrowby"}, false, "", "", {}, 0},
        {{"marrowby", "--headless", "--level", "3"}, true, "", "", {"--level", "3"}, 0},
        {{"m", "--resources-dir", "/r", "x", "--user-data-dir=/u"}, false, "/r", "/u", {"x"}, 0},
        {{"m", "--resources-dir=/a", "--resources-dir", "/b"}, false, "/b", "", {}, 0},
        {{"m", "--user-data-dir"}, false, "", "", {}, 1},
        {{"m", "--resources-dir="}, false, "", "", {}, 1},
        // The value after a path flag is taken as the path, even when it looks like a flag.
        {{"m", "--user-data-dir", "--headless"}, false, "", "--headless", {}, 0},
    };
    for (const auto& c : cases) {
        // Entry 0 is the program name, so entry 1 tells the cases apart; the size check covers the
        // case that has no entry 1.
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "no args");
        LogCapture log;
        const AppOptions o = parse_app_args(c.argv);
        EXPECT_EQ(o.headless, c.headless);
        EXPECT_EQ(o.resources_dir, c.res);
        EXPECT_EQ(o.user_data_dir, c.user);
        EXPECT_EQ(o.arguments, c.rest);
        EXPECT_EQ(log.err().size(), c.errors);
    }
}

TEST_F(AppTest, HeadlessRunStepsAtTheFixedRateAndReturnsTheExitCode) {
    AppOptions options;
    options.headless = true;
    options.resources_dir = "/tmp/plume-app-test-res";
    App app(options);
    // The constructor has already applied the path; open() has not run yet.
    EXPECT_EQ(resources_dir(), "/tmp/plume-app-test-res");
    app.open();
    EXPECT_TRUE(app.is_headless());
    EXPECT_EQ(app.canvas(), nullptr);
    EXPECT_EQ(display_driver_name(), "headless");
    EXPECT_EQ(app.audio().backend_name(), "null");

    auto server = make_node("Server");
    std::vector<double> deltas;
    int draws = 0;
    server->set_process(true);
    server->on_process = [&](tree_test::LogNode& n, double d) {
        deltas.push_back(d);
        // Quitting in the fourth call must stop the loop before a fifth frame, so deltas ends with
        // exactly four entries.
        if (deltas.size() == 4) n.get_tree()->quit(12);
    };
    server->on_draw = [&](tree_test::LogNode&, Canvas&) { ++draws; };
    EXPECT_EQ(app.run(server), 12);
    // Exact comparison of doubles works because a headless run passes the constant itself as the
    // delta, not a measured time.
    EXPECT_EQ(deltas, std::vector<double>(4, App::FRAME_SECONDS));
    EXPECT_EQ(draws, 0);
    EXPECT_FALSE(server->is_inside_tree());  // the tree was finished
}

TEST_F(AppTest, OsExitRequestEndsTheLoop) {
    AppOptions options;
    options.headless = true;
    App app(options);
    auto n = make_node("N");
    n->set_process(true);
    n->on_process = [](tree_test::LogNode&, double) { request_exit(3); };
    // There is no open() before this run, so run() has to cope with an App that was only
    // constructed.
    EXPECT_EQ(app.run(n), 3);
    EXPECT_EQ(n->process_calls, 1);
}

TEST_F(AppTest, WindowedRunDrawsAndDeliversInput) {
    // SDL reads these variables when it initialises, so they must be set before open(). The final
    // 1 replaces values already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AppSettings settings;
    settings.window_title = "Nightshift";
    App app(AppOptions{}, settings);
    app.open();
    if (!app.canvas()) GTEST_SKIP() << "no SDL dummy video driver here";
    EXPECT_FALSE(app.is_headless());
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Nightshift");
    EXPECT_EQ(display_driver_name(), "dummy");
    // Code loaded at run time (the game bundle) reaches the program's sound service through this.
    EXPECT_EQ(app_audio().get(), &app.audio());

    auto game = make_node("Game");
    int draws = 0;
    std::vector<Key> keys;
    game->set_process(true);
    // The event is queued from ready, so it is waiting when the loop next polls SDL, and has to
    // come back through on_input as a single Escape key.
    game->on_ready = [](tree_test::LogNode&) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = SDLK_ESCAPE;
        ev.key.state = SDL_PRESSED;
        SDL_PushEvent(&ev);
    };
    game->on_input = [&](tree_test::LogNode&, const InputEvent& e) {
        if (auto* k = std::get_if<KeyEvent>(&e)) keys.push_back(k->key);
    };
    bool sound_library_before_first_frame = false;
    game->on_draw = [&](tree_test::LogNode&, Canvas& c) {
        // Only the first draw is sampled, because the library may be loaded at any moment after
        // it.
        if (++draws == 1) sound_library_before_first_frame = library_loaded(SDL_AUDIO_MODULE_FILE);
        c.draw_rect({{0, 0}, {10, 10}}, Color(1, 0, 0));
    };
    game->on_process = [&](tree_test::LogNode& n, double d) {
        EXPECT_LE(d, SceneTree::MAX_FRAME_DELTA);
        if (n.process_calls == 3) n.get_tree()->quit(0);
    };
    EXPECT_EQ(app.run(game), 0);
    EXPECT_EQ(keys, std::vector<Key>{Key::Escape});
    EXPECT_GE(draws, 1);  // the first frame is always drawn; nothing asked for more
    EXPECT_LE(draws, 2);
    // Only a key-down was pushed and no key-up, so the key still counts as held after the run.
    EXPECT_TRUE(app.input().is_key_pressed(Key::Escape));
    // The sound device (and the libraries it loads) waits for the first frame, then opens.
    EXPECT_FALSE(sound_library_before_first_frame);
    auto* deferred = dynamic_cast<DeferredAudio*>(&app.audio());
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->wait_open().backend_name(), "sdl");
}
