// The resource-pack screen driven through the pointer, with a real pack loader over the harness's
// user folder and packs written by the test pack maker. A pack change must restart the whole
// runtime through the boot loader; a refused one must leave it running.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/game_dlc_bridge.hpp"
#include "game/map_library.hpp"
#include "game/resource_pack_loader.hpp"
#include "game/resource_packs.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "support/harness.hpp"
#include "support/pack_writer.hpp"
#include "support/real_time_wait.hpp"
#include "support/recording_runtime.hpp"

namespace marrowby {
namespace {

using plume::Rect2;
using plume::Vector2;
using probe::RecordingRuntime;

const std::string VERSION = "0.16.10";

Vector2 centre(const plume::Variant& rect) {
    const Rect2 r = rect.as_rect2();
    return r.position + r.size / 2.0f;
}

class ResourcePackScreen : public ::testing::Test {
protected:
    ResourcePackScreen() : h(options()) {}

    static testing::HarnessOptions options() {
        testing::HarnessOptions o;
        o.make_runtime = [] { return std::make_shared<RecordingRuntime>(); };
        return o;
    }

    void SetUp() override {
        ASSERT_TRUE(h.boot());
        loader = std::make_unique<ResourcePackLoader>(ResourcePackLoader::Options{h.user_data_dir()});
        loader->register_with_facade();
        open_screen();
    }
    void TearDown() override { loader.reset(); }

    void open_screen() {
        h.runtime().screen = "dlc";
        h.step();
        rt().sounds.clear();
    }
    RecordingRuntime& rt() { return h.runtime_as<RecordingRuntime>(); }

    // A valid pack of one texture, installed as a finished download would be.
    void install(const std::string& key, const std::string& version = VERSION) {
        const testing::Bytes bytes = testing::make_pack(key, version, {{ground_path(), plume::Color(1, 0, 1, 1)}});
        const std::string dir = h.user_data_dir() + "/resource_packs";
        ASSERT_TRUE(plume::make_dirs(dir));
        const std::string path = dir + "/" + key + "-" + version + ".mbrp";
        ASSERT_TRUE(testing::write_pack_file(path, bytes));
        ASSERT_TRUE(loader->install_verified_pack(key, version, path, plume::sha256_hex(bytes), int64_t(bytes.size())));
    }
    std::string ground_path() const { return "assets/maps/corvane_plaza/parking_lot/ground.png"; }

    void release_on(const plume::Variant& rect) {
        // The release alone: a press would let finished background work report first.
        h.mouse_release(centre(rect));
    }
    void tap_action(int row) { release_on(h.runtime().dlc_pack_button_rects()[size_t(row)]); }
    void tap_remove(int row) { release_on(h.runtime().dlc_pack_remove_rects()[size_t(row)]); }
    // Enough frames for a requested restart to happen and the new runtime to boot.
    bool settle() {
        h.step(2);
        for (int i = 0; i < 20 && !h.boot_loader().runtime_ready(); ++i) h.step();
        h.step();
        return h.boot_loader().runtime_ready();
    }
    int restarts() { return h.boot_loader().runtime_restarts(); }
    std::string status() { return h.runtime().dlc_bridge->status_text; }

    testing::Harness h;
    std::unique_ptr<ResourcePackLoader> loader;
};

TEST_F(ResourcePackScreen, TheActivePackOnlyClicks) {
    tap_action(0);  // base, active from the start
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 0);
    EXPECT_EQ(h.runtime().screen, "dlc");
    EXPECT_EQ(rt().sounds, (std::vector<std::string>{"click@-14"}));
}

TEST_F(ResourcePackScreen, TheEmptyCatalogRowsApplyOnlyWhatIsThere) {
    // Nothing installed: both optional rows refuse, and nothing reloads.
    for (int row : {1, 2}) {
        h.runtime().dlc_bridge->status_text = "";
        tap_action(row);
        EXPECT_EQ(status(), "RESOURCE PACK // SERVER FILE UNAVAILABLE") << row;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 0);

    // An older installed copy is not the row's version.
    install("high", "0.16.9");
    h.runtime().dlc_bridge->status_text = "";
    tap_action(1);
    EXPECT_EQ(status(), "RESOURCE PACK // SERVER FILE UNAVAILABLE");

    install("ultra");
    tap_action(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "ultra");

    // The base row takes the bundled art back.
    open_screen();
    tap_action(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 2);
    EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "base");
}

TEST_F(ResourcePackScreen, RemoveActsOnlyOnAnInstalledOptionalPackNotDownloading) {
    install("high");
    tap_remove(0);  // the base row has no remove button
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 0);

    // A download of the same pack is starting: remove does nothing.
    ASSERT_TRUE(h.runtime().dlc_bridge->begin_download(
        plume::Dictionary{{"pack_key", "high"}, {"downloadable", true}, {"download_url", "ftp://nowhere/high"}}));
    tap_remove(1);
    EXPECT_TRUE(MarrowbyResourcePacks::is_installed("high"));
    // The download ends (refused address, on the download's own thread): now remove works and reloads.
    ASSERT_TRUE(testing::frames_until(
        [&] { h.step(); },
        [&] { return h.runtime().dlc_bridge->download_info("high").get_string("state") == "error"; }))
        << h.runtime().dlc_bridge->download_info("high").get_string("state");
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 0);
    tap_remove(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 1);
    EXPECT_FALSE(MarrowbyResourcePacks::is_installed("high"));
}

TEST_F(ResourcePackScreen, RemovingTheSelectedUltraLeavesHighAfterTheReload) {
    install("high");
    install("ultra");
    ASSERT_TRUE(loader->select_pack("ultra"));
    tap_remove(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "high");
    EXPECT_FALSE(MarrowbyResourcePacks::is_installed("ultra"));
    EXPECT_TRUE(MarrowbyResourcePacks::is_installed("high"));
}

TEST_F(ResourcePackScreen, ARefusedChangeShowsItsTextAndDoesNotReload) {
    install("high");
    // The file goes away behind the loader's back: the selection is refused at the click.
    ASSERT_TRUE(plume::remove_file(h.user_data_dir() + "/resource_packs/high-" + VERSION + ".mbrp"));
    ASSERT_FALSE(MarrowbyResourcePacks::is_installed_current("high", VERSION));
    h.runtime().apply_resource_pack_and_reload("high");
    EXPECT_EQ(status(), "RESOURCE PACK // INSTALL REQUIRED");
    h.runtime().remove_resource_pack_and_reload("base");
    EXPECT_EQ(status(), "RESOURCE PACK // REMOVE FAILED");
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 0);
    EXPECT_EQ(h.runtime().screen, "dlc");
    EXPECT_TRUE(rt().sounds.empty());
}

TEST_F(ResourcePackScreen, ApplyingRestartsTheRuntimeWithTheSaveOnDiskAndThePacksPictures) {
    install("high");
    h.runtime().save_data["credits"] = 4321;  // only in memory until the apply saves
    const RuntimeChaos* before = &h.runtime();
    const plume::TextureRef base_ground =
        h.runtime().map_lib->get_room_texture("corvane_plaza", "parking_lot", "ground");
    h.clear_output();

    // The restart follows in the idle step after the release: the runtime is new once it returns.
    tap_action(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(restarts(), 1);
    EXPECT_NE(&h.runtime(), before);

    // The boot ran its stages again and the new runtime read the save written before it went.
    const std::vector<std::string> log = h.boot_log_lines();
    const auto restart = std::find(log.begin(), log.end(), "RESTARTING MARROWBY RUNTIME");
    ASSERT_NE(restart, log.end());
    EXPECT_NE(std::find(restart, log.end(), "FIRST GAME FRAME COMPLETED"), log.end());
    const auto written = plume::json_parse_value(h.read_user_file("marrowby_save.json").value_or(""));
    EXPECT_EQ(written.as_dictionary().get_int("credits"), 4321);
    EXPECT_EQ(h.runtime().save_data.get_int("credits"), 4321);
    EXPECT_EQ(h.runtime().screen, "menu");

    const plume::TextureRef served = MarrowbyResourcePacks::get_texture(ground_path());
    ASSERT_TRUE(served);
    EXPECT_NE(served, base_ground);
    EXPECT_EQ(h.runtime().map_lib->get_room_texture("corvane_plaza", "parking_lot", "ground"), served);
}

}  // namespace
}  // namespace marrowby
