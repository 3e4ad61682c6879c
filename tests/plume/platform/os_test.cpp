#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"
#include "support/temp_dir.hpp"

namespace {

using marrowby::testing::TempDir;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // A null value clears the variable. The old value is copied into a string because setenv may
    // invalidate the pointer that getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // A variable that was not set before is removed again, not left empty, since the two cases
    // behave differently for code that asks whether it is set.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    // Empty means the variable was not set, which is different from holding "".
    std::optional<std::string> old_;
};

// The os state is process-wide; every test leaves it as it found it.
class OsTest : public ::testing::Test {
protected:
    // gtest runs this even after a failed ASSERT in the test body, so a broken test does not pass
    // its settings on to the next one.
    void TearDown() override {
        plume::set_app_settings({});
        plume::set_user_data_dir("");
        plume::reset_feature_tags();
        plume::set_headless(false);
        // An empty name drops the override, and the driver is worked out from the environment
        // again.
        plume::set_display_driver_name("");
        plume::reset_project_settings();
        plume::set_resources_dir("");
        plume::clear_exit_request();
        plume::clear_vibration_requests();
    }
    TempDir dir{"plume-os"};
};

}  // namespace

// A folder name that is not one plain name would put user data beside, or above, other programs'.
TEST_F(OsTest, DataFolderNameMustBeOneFolder) {
    // The temporary string lives until the constructor has returned and setenv copies the value,
    // so the pointer is not used after it goes stale.
    ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg").c_str());
    plume::AppSettings game;
    game.data_folder_name = "nightshift";
    plume::set_app_settings(game);
    for (const char* bad : {"", ".", "..", "a/b", "../up", "/abs"}) {
        SCOPED_TRACE(bad);
        // A new capture for each round, so every bad name has to log exactly one line of its own.
        plume::LogCapture log;
        plume::AppSettings wrong;
        wrong.data_folder_name = bad;
        wrong.window_title = "Still Taken";
        plume::set_app_settings(wrong);
        // Only the bad folder name is refused: the earlier one stays in force, while the window
        // title from the same settings is taken over.
        EXPECT_EQ(plume::user_data_dir(), dir.file("xdg/nightshift"));
        EXPECT_EQ(plume::app_settings().window_title, "Still Taken");
        EXPECT_EQ(log.err().size(), 1u);
    }
}

// A headless role (the game's server) keeps its files apart from the windowed program's.
TEST_F(OsTest, HeadlessRunsUseTheirOwnDataFolder) {
    ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg").c_str());
    plume::AppSettings game;
    game.data_folder_name = "nightshift";
    game.headless_data_folder_name = "nightshift-server";
    plume::set_app_settings(game);
    plume::set_display_driver_name("x11");
    EXPECT_EQ(plume::user_data_dir_path(), dir.file("xdg/nightshift"));
    // The folder is chosen when it is asked for, not when the settings are stored: the same
    // settings now give the server's folder.
    plume::set_display_driver_name("headless");
    EXPECT_EQ(plume::user_data_dir_path(), dir.file("xdg/nightshift-server"));
    plume::set_user_data_dir(dir.file("given"));
    EXPECT_EQ(plume::user_data_dir_path(), dir.file("given")) << "an explicit folder wins";
    plume::set_user_data_dir("");

    plume::LogCapture log;
    game.headless_data_folder_name = "../up";
    plume::set_app_settings(game);
    // The driver is still "headless" here. A refused headless name leads to the ordinary folder,
    // not back to the earlier "nightshift-server".
    EXPECT_EQ(plume::user_data_dir_path(), dir.file("xdg/nightshift"));
    EXPECT_EQ(log.err().size(), 1u);
}

TEST_F(OsTest, UserDataFolderDefaultsOverrideAndCreation) {
    plume::AppSettings game;
    game.data_folder_name = "nightshift";
    plume::set_app_settings(game);
    {
        ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg").c_str());
        EXPECT_EQ(plume::user_data_dir(), dir.file("xdg/nightshift"));
        EXPECT_TRUE(plume::dir_exists(dir.file("xdg/nightshift"))) << "created on demand";
    }
    {
        // The XDG rules call for absolute paths, so a relative value is treated as if it were not
        // set and HOME decides.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", dir.file("home").c_str());
        EXPECT_EQ(plume::user_data_dir(), dir.file("home/.local/share/nightshift"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", dir.file("home2").c_str());
        EXPECT_EQ(plume::user_data_dir(), dir.file("home2/.local/share/nightshift"));
    }
    plume::set_user_data_dir(dir.file("custom/data"));
    EXPECT_EQ(plume::user_data_dir(), dir.file("custom/data"));
    EXPECT_TRUE(plume::dir_exists(dir.file("custom/data")));
    EXPECT_EQ(plume::globalize_path("user://marrowby_save.json"), dir.file("custom/data/marrowby_save.json"));
    EXPECT_EQ(plume::globalize_path("user://resource_packs/high.mbrp"),
              dir.file("custom/data/resource_packs/high.mbrp"));
    EXPECT_EQ(plume::globalize_path("/abs/path.txt"), "/abs/path.txt");
    // A user name never climbs out of the user data folder.
    for (const char* escape : {"user://../outside.txt", "user://a/../../outside.txt", "user://..", "user:///../x"})
        EXPECT_EQ(plume::globalize_path(escape), "") << escape;
    // Two dots count as a step up only when they are a whole path part; "a..b" and "..c" are
    // ordinary names.
    EXPECT_EQ(plume::globalize_path("user://a..b/..c"), dir.file("custom/data/a..b/..c"));

    plume::set_resources_dir(dir.file("res"));
    EXPECT_EQ(plume::globalize_path("res://audio/click.wav"), plume::resource_path("audio/click.wav"));
    // Without this check the line above would also pass if both sides were empty.
    EXPECT_NE(plume::globalize_path("res://audio/click.wav"), "");
    EXPECT_EQ(plume::globalize_path("res://../outside.txt"), "") << "never leaves the resources folder";
}

TEST_F(OsTest, FeatureTagsFromTheBuildWithPlatformTagsAndOverride) {
    EXPECT_TRUE(plume::has_feature("pc"));
    EXPECT_TRUE(plume::has_feature("linux"));
    EXPECT_TRUE(plume::has_feature(PLUME_DEFAULT_FEATURE_TAGS));  // the test build has one tag
    EXPECT_FALSE(plume::has_feature("web"));

    plume::set_feature_tags({"web", "release"});
    EXPECT_TRUE(plume::has_feature("web"));
    EXPECT_FALSE(plume::has_feature("pc")) << "an override is the whole set";
    // Exactly the two given tags: no platform tags are added to an override.
    EXPECT_EQ(plume::feature_tags().size(), 2u);

    plume::reset_feature_tags();
    EXPECT_TRUE(plume::has_feature("pc"));
    EXPECT_FALSE(plume::has_feature("web"));
}

TEST_F(OsTest, DisplayDriverNameFromFlagEnvironmentAndWindow) {
    // Cleared for the whole test, so a driver forced on the machine that runs it cannot decide the
    // answers below.
    ScopedEnv forced("SDL_VIDEODRIVER", nullptr);
    {
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        EXPECT_EQ(plume::display_driver_name(), "headless");
        EXPECT_TRUE(plume::is_headless());
    }
    {
        ScopedEnv display("DISPLAY", ":99");
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        EXPECT_EQ(plume::display_driver_name(), "x11");
        // The headless flag wins even though DISPLAY is set, and clearing it lets the other
        // sources count again.
        plume::set_headless(true);
        EXPECT_EQ(plume::display_driver_name(), "headless");
        plume::set_headless(false);
        // A name set by the program beats the environment, which still points to x11 here.
        plume::set_display_driver_name("wayland");
        EXPECT_EQ(plume::display_driver_name(), "wayland");
        plume::set_display_driver_name("headless");  // the window could not open
        EXPECT_TRUE(plume::is_headless());
    }
}

TEST_F(OsTest, ProjectSettingsFromAFixture) {
    ASSERT_TRUE(plume::load_project_settings(MARROWBY_FIXTURES_DIR "/platform/project_settings.json"));
    // The type of the default selects the kind of value that is read, so the same key can be asked
    // for as a number or as text.
    EXPECT_EQ(plume::project_setting("application/config/version", "0.0.0"), "1.4.2");
    EXPECT_EQ(plume::project_setting("marrowby/server/build_version", std::string()), "2024.06.1");
    EXPECT_EQ(plume::project_setting("display/window/size/viewport_width", 0), 1280);
    // A whole number in the file also answers a request for a double.
    EXPECT_DOUBLE_EQ(plume::project_setting("display/window/size/viewport_width", 0.0), 1280.0);
    EXPECT_DOUBLE_EQ(plume::project_setting("physics/common/physics_ticks_per_second", 0.0), 60.5);
    EXPECT_TRUE(plume::project_setting("rendering/textures/default_filters/use_nearest", false));
    EXPECT_TRUE(plume::has_project_setting("application/config/name"));

    // Missing keys and values of another kind take the default.
    EXPECT_EQ(plume::project_setting("no/such/key", "fallback"), "fallback");
    // The stored name is text, so asking for a whole number gives the default back and converts
    // nothing.
    EXPECT_EQ(plume::project_setting("application/config/name", 7), 7);
    EXPECT_FALSE(plume::project_setting("application/config/name", false));
    EXPECT_EQ(plume::project_setting("display/window/size/viewport_width", "x"), "x");
}

TEST_F(OsTest, ProjectSettingsReadLazilyFromResourcesAndBadFilesGiveDefaults) {
    plume::set_resources_dir(dir.path());
    ASSERT_TRUE(plume::write_text_file(dir.file("project_settings.json"), R"({"a/b": "from res"})"));
    // Drops whatever was loaded before, so the next lookup reads the file from the resources
    // folder. The file and the folder therefore have to be in place first.
    plume::reset_project_settings();
    EXPECT_EQ(plume::project_setting("a/b", ""), "from res");

    plume::LogCapture log;
    // Valid JSON, but a list has no keys to look up, so it is refused like a broken file.
    ASSERT_TRUE(plume::write_text_file(dir.file("list.json"), "[1, 2]"));
    EXPECT_FALSE(plume::load_project_settings(dir.file("list.json")));
    // The good file is still in the resources folder, yet after a failed load the earlier value is
    // gone and is not read again from there.
    EXPECT_EQ(plume::project_setting("a/b", "default"), "default");
    // Counted before the next two loads, which may add lines of their own.
    EXPECT_EQ(log.err().size(), 1u);
    ASSERT_TRUE(plume::write_text_file(dir.file("broken.json"), "{\"a/b\": "));
    EXPECT_FALSE(plume::load_project_settings(dir.file("broken.json")));
    EXPECT_FALSE(plume::load_project_settings(dir.file("missing.json")));
    EXPECT_FALSE(plume::has_project_setting("a/b"));
}

TEST_F(OsTest, EnvironmentExitRequestAndNames) {
    {
        ScopedEnv port("GAME_SERVER_PORT", "9191");
        ScopedEnv empty("GAME_SERVER_BIND", "");
        EXPECT_EQ(plume::env_get("GAME_SERVER_PORT", "9090"), "9191");
        EXPECT_TRUE(plume::env_has("GAME_SERVER_BIND"));
        // A variable that is set but empty counts as present, so its "" is returned and not the
        // default "*".
        EXPECT_EQ(plume::env_get("GAME_SERVER_BIND", "*"), "");
    }
    {
        ScopedEnv gone("GAME_SERVER_PORT", nullptr);
        EXPECT_EQ(plume::env_get("GAME_SERVER_PORT", "9090"), "9090");
        EXPECT_FALSE(plume::env_has("GAME_SERVER_PORT"));
    }

    EXPECT_FALSE(plume::exit_requested());
    // Only records the request and its code; the process keeps running, and its main loop has to
    // ask exit_requested().
    plume::request_exit(3);
    EXPECT_TRUE(plume::exit_requested());
    EXPECT_EQ(plume::exit_code(), 3);

    EXPECT_EQ(plume::os_name(), "Linux");
    EXPECT_EQ(plume::engine_version(), std::string("Plume ") + PLUME_VERSION);
}

TEST_F(OsTest, OnlyPlainHttpsAddressesMayBeOpened) {
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{
             {"https://example.com/account/link?code=AB12", true},
             {"HTTPS://example.com", true},
             {"file:///etc/passwd", false},
             {"http://x", false},
             {"https://a b\n", false},
             {"https://a\tb", false},
             {"https://ok.example/\x7f", false},
             {"https://", false},
             {"https:///etc/passwd", false},
             {"https:example.com", false},
             {"-https://example.com", false},
             {"javascript:alert(1)", false},
             {"", false},
         }) {
        EXPECT_EQ(plume::is_openable_url(c.url), c.ok) << c.url;
    }
    // Refused before anything is started.
    EXPECT_FALSE(plume::open_url("file:///etc/passwd"));
}

TEST_F(OsTest, ClipboardWithoutVideoAndVibrationRecords) {
    // No window has been opened by this test, so the text must come back without the video
    // system's clipboard.
    plume::set_clipboard("K7Q2ZX");
    EXPECT_EQ(plume::clipboard(), "K7Q2ZX");
    plume::vibrate(35);
    plume::vibrate(35);
    // Equal requests are kept as separate entries in the order they were made, not merged.
    EXPECT_EQ(plume::vibration_requests(), (std::vector<int>{35, 35}));
}
