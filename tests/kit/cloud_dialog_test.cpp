// The cloud save's dialog and restore, driven through the overlay the way a player presses it,
// with a small game of the test's: a level made from a scene definition and a profile object that
// reloads after a restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "kit/cloud_fixture.hpp"
#include "kit/file_bundle.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/text_layout.hpp"
#include "plume/json.hpp"
#include "support/https_test_server.hpp"

using namespace marrowby::testing;
using corvane::CloudSaveCatalog;
using corvane::CorvaneCloudSaveClient;
using corvane::CorvaneOperationHost;
using plume::Dictionary;

namespace {

const std::string PROFILE = "user://kit_test_profile.json";
const std::string SETTINGS = "user://kit_test_settings.cfg";
const std::string SIDE = "kit_test_profile.json.bak";
const std::string LEVEL = "kit_test_level";

struct GameHooks {
    int prepared = 0, cancelled = 0, reloaded = 0;
};

// A node offering some of the game's hooks and counting their calls.
class HookNode : public plume::Node, public CorvaneOperationHost {
public:
    HookNode(std::string name, GameHooks* hooks, std::vector<std::string> offered)
        : Node(std::move(name)), hooks_(hooks), offered_(std::move(offered)) {}
    bool offers_operation(std::string_view op) const override {
        return std::find(offered_.begin(), offered_.end(), op) != offered_.end();
    }
    void call_operation(std::string_view op) override {
        if (op == CorvaneCloudSaveClient::HOOK_PREPARE_RESTORE) ++hooks_->prepared;
        if (op == CorvaneCloudSaveClient::HOOK_CANCEL_RESTORE) ++hooks_->cancelled;
        if (op == CorvaneCloudSaveClient::HOOK_RELOAD_PROFILE) ++hooks_->reloaded;
    }

private:
    GameHooks* hooks_;
    std::vector<std::string> offered_;
};

// The service's save calls as the real one answers them, with the download reply set by the test.
class SaveService {
public:
    SaveService() {
        server_.http().Post("/api/games/save/download", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.status = status_;
            res.set_content(plume::json_write(download_), "application/json");
        });
        server_.http().Post("/api/games/save/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            uploads_.push_back(plume::json_parse(req.body).value.as_dictionary());
            Dictionary reply;
            reply.set("ok", true);
            reply.set("revision", int64_t(uploads_.back().get_int("known_revision", 0) + 1));
            res.set_content(plume::json_write(reply), "application/json");
        });
    }
    bool start() { return server_.start(); }
    plume::HttpSettings http() const { return server_.client_settings(); }
    void cloud_has(const Dictionary& bundle, int64_t revision) {
        std::lock_guard lock(mutex_);
        download_ = Dictionary();
        download_.set("ok", true);
        download_.set("revision", revision);
        download_.set("has_save", !bundle.empty());
        if (!bundle.empty()) download_.set("save", bundle);
    }
    void answer_status(int status) {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    std::vector<Dictionary> uploads() {
        std::lock_guard lock(mutex_);
        return uploads_;
    }

private:
    HttpsTestServer server_;
    std::mutex mutex_;
    Dictionary download_;
    int status_ = 200;
    std::vector<Dictionary> uploads_;
};

Dictionary bundle_of(const std::string& profile, const std::string& settings = "") {
    Dictionary files;
    if (!profile.empty()) files.set(PROFILE, profile);
    if (!settings.empty()) files.set(SETTINGS, settings);
    return corvane::make_bundle(CloudSaveCatalog::TEST_GAME_KEY, files);
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> folder_state(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        out[entry.path().string()] = plume::read_text_file(entry.path().string()).value_or("?");
    }
    return out;
}

class KitCloudFixture : public ::testing::Test, public CloudClientsTest {
protected:
    // A tree with the test game's level as the current scene, its profile object and an account
    // client; `account_id` 0 leaves it signed out.
    void boot(const CloudDevice& device, int64_t account_id, const std::string& approval_url = "") {
        auto client = account_on(device, service_.http());
        tree_->register_scene(LEVEL, [this] {
            ++levels_made_;
            return std::make_shared<HookNode>("Level", &hooks_,
                                              std::vector<std::string>{CorvaneCloudSaveClient::HOOK_PREPARE_RESTORE,
                                                                       CorvaneCloudSaveClient::HOOK_CANCEL_RESTORE});
        });
        ASSERT_TRUE(tree_->change_scene(LEVEL));
        if (with_profile_object_)
            tree_->root()->add_child(std::make_shared<HookNode>(
                "KitTestProfile", &hooks_,
                std::vector<std::string>{profile_has_hook_ ? CorvaneCloudSaveClient::HOOK_RELOAD_PROFILE : "other"}));
        if (account_id > 0) {
            client->access_token = "token-of-the-test";
            Dictionary summary;
            summary.set("id", account_id);
            client->account = summary;
        }
        client->approval_url = approval_url;
        client->configure(options());
        account_ = client;
        for (int i = 0; i < 6; ++i) tick();
        ASSERT_NE(cloud(), nullptr);
    }
    void own_device(const CloudDevice& device, const std::string& owner) {
        Dictionary data;
        data.set("owner", owner);
        data.set("environment", CorvaneCloudSaveClient::environment_key("https://marrowby.test"));
        data.set("game_key", CloudSaveCatalog::TEST_GAME_KEY);
        data.set("schema_version", int64_t(1));
        device.write(
            std::string(CorvaneCloudSaveClient::CACHE_FOLDER) + "/" + CloudSaveCatalog::TEST_GAME_KEY + "/owner.json",
            plume::json_write(data));
    }
    std::string disk_owner(const CloudDevice& device) const {
        const auto text = plume::read_text_file(device.dir().file(
            std::string(CorvaneCloudSaveClient::CACHE_FOLDER) + "/" + CloudSaveCatalog::TEST_GAME_KEY + "/owner.json"));
        return text ? plume::json_parse(*text).value.as_dictionary().get_string("owner") : "";
    }
    std::vector<std::string> drawn_texts() {
        plume::RecordingCanvas canvas;
        tree_->draw(canvas);
        return canvas.texts();
    }
    // The dialog's button labels as drawn, in order.
    std::vector<std::string> drawn_buttons() {
        static const std::vector<std::string> labels = {
            "Use cloud & reload",   "Keep this device save", "Start a fresh save", "Later", "Close",
            "Link CORVANE account", "Open approval page"};
        std::vector<std::string> out;
        for (const std::string& t : drawn_texts())
            if (std::find(labels.begin(), labels.end(), t) != labels.end()) out.push_back(t);
        return out;
    }
    void click(plume::Vector2 at) {
        tree_->push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, true});
        tree_->push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, false});
        tree_->step(0.0);
    }
    void press_status_button() {
        const plume::Rect2 r = cloud()->overlay()->button_rect();
        click(r.position + r.size * 0.5f);
    }
    void press(const std::string& label) {
        for (const auto& [button, rect] : cloud()->overlay()->dialog_button_rects())
            if (button.label == label) return click(rect.position + rect.size * 0.5f);
        ADD_FAILURE() << "no button " << label;
    }

public:
    SaveService service_;
    GameHooks hooks_;
    int levels_made_ = 0;
    bool with_profile_object_ = true;
    bool profile_has_hook_ = true;
    std::shared_ptr<corvane::CorvaneBrowserAccountClient> account_;
    plume::LogCapture log_;
};

class KitCloudDialog : public KitCloudFixture {};
class KitCloudRestore : public KitCloudFixture {};

TEST_F(KitCloudDialog, EachChoiceOffersItsButtonsInOrder) {
    ASSERT_TRUE(service_.start());
    const std::string cfg = "[game]\nlevel = 2\n";
    struct Case {
        const char* name;
        std::string device_owner;  // "" leaves no owner.json (guest)
        int64_t account;           // 0: signed out
        std::string approval;
        std::string device_profile;  // "" no file, "BAD" an unreadable one
        Dictionary cloud;
        std::string choice;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"switch_guest signed out",
         "42",
         0,
         "",
         "{\"a\":1}",
         {},
         "switch_guest",
         {"Start a fresh save", "Later", "Link CORVANE account"}},
        {"switch_guest with an approval page",
         "42",
         0,
         "https://marrowby.test/pair?code=ABCD",
         "{\"a\":1}",
         {},
         "switch_guest",
         {"Start a fresh save", "Later", "Link CORVANE account", "Open approval page"}},
        {"conflict, guest device, cloud bundle",
         "",
         7,
         "",
         "{\"device\":1}",
         bundle_of("{\"cloud\":1}", cfg),
         "conflict",
         {"Use cloud & reload", "Keep this device save", "Later"}},
        {"switch_cloud",
         "99",
         7,
         "",
         "{\"other\":1}",
         bundle_of("{\"cloud\":1}"),
         "switch_cloud",
         {"Use cloud & reload", "Later"}},
        {"switch_empty", "99", 7, "", "{\"other\":1}", {}, "switch_empty", {"Start a fresh save", "Later"}},
        {"claim_guest", "", 7, "", "{\"guest\":1}", {}, "claim_guest", {"Keep this device save", "Later"}},
        {"recover", "7", 7, "", "BAD", bundle_of("{\"cloud\":1}"), "recover", {"Use cloud & reload", "Later"}},
        {"no choice, cloud held",
         "7",
         7,
         "",
         "{\"same\":1}",
         bundle_of("{\"same\":1}"),
         "",
         {"Use cloud & reload", "Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudDevice device("kit-dialog");
        if (!c.device_owner.empty()) own_device(device, c.device_owner);
        if (c.device_profile == "BAD") device.write("kit_test_profile.json", "12");
        else if (!c.device_profile.empty()) device.write("kit_test_profile.json", c.device_profile);
        service_.cloud_has(c.cloud, 3);
        boot(device, c.account, c.approval);
        EXPECT_EQ(cloud()->choice(), c.choice);
        if (!cloud()->dialog_open()) press_status_button();
        ASSERT_TRUE(cloud()->dialog_open());
        EXPECT_EQ(drawn_buttons(), c.buttons);
        if (!c.choice.empty()) {
            EXPECT_EQ(cloud()->button_text(), "Cloud: choose");
        }
        plume::RecordingCanvas recording;
        tree_->draw(recording);
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(recording)), std::vector<std::string>{});
        plume::SoftwareCanvas picture;
        picture.begin_frame();
        picture.clear(plume::Color{0.3f, 0.35f, 0.3f, 1.0f});
        tree_->draw(picture);
        picture.end_frame();
        const std::filesystem::path frames = std::filesystem::path(MARROWBY_BUILD_DIR) / "test_frames";
        std::filesystem::create_directories(frames);
        picture.save_png((frames / ("kit_cloud_dialog_" + std::to_string(&c - cases.data()) + ".png")).string());
    }
}

TEST_F(KitCloudDialog, MessagesPauseLineApprovalTextAndStatusButtonTexts) {
    ASSERT_TRUE(service_.start());
    {
        CloudDevice device("kit-dialog-guest");
        own_device(device, "42");
        device.write("kit_test_profile.json", "{\"a\":1}");
        boot(device, 0);
        EXPECT_TRUE(tree_->is_paused());
        EXPECT_EQ(cloud()->dialog_message(),
                  "You are signed out. Start a fresh guest save to play without changing the previous account's "
                  "progress. Its device copy will be backed up separately.\n\nPlay is paused until the correct "
                  "save is loaded.");
        // Asking for a link turns the message into the approval text, whatever the choice.
        press("Link CORVANE account");
        EXPECT_TRUE(cloud()->link_requested());
        account_->pair_code = "K7Q2";
        EXPECT_EQ(cloud()->dialog_message(),
                  "Approve account code K7Q2 on the CORVANE website. Return here after approving to check your cloud "
                  "save.\n\nPlay is paused until the correct save is loaded.");
        press("Later");
        EXPECT_FALSE(cloud()->dialog_open());
        EXPECT_TRUE(tree_->is_paused()) << "Later keeps the pause";
        EXPECT_EQ(cloud()->choice(), "switch_guest");
    }
    struct StatusCase {
        int http_status;
        std::string status, button;
    };
    for (const StatusCase& c : std::vector<StatusCase>{
             {403, "Cloud save needs your account connection", "Cloud save"},
             {500, "Cloud unavailable · device save kept", "Cloud: offline"},
         }) {
        SCOPED_TRACE(c.status);
        CloudDevice device("kit-dialog-status");
        service_.answer_status(c.http_status);
        boot(device, 7);
        EXPECT_EQ(cloud()->get_status(), c.status);
        EXPECT_EQ(cloud()->button_text(), c.button);
        const auto texts = drawn_texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.button), texts.end());
        press_status_button();
        EXPECT_EQ(cloud()->dialog_message(), c.status + ".");
    }
}

TEST_F(KitCloudDialog, KeepingTheDeviceSaveBacksUpFirstThenUploadsOverTheCloudRevision) {
    ASSERT_TRUE(service_.start());
    for (bool backup_fails : {true, false}) {
        SCOPED_TRACE(backup_fails ? "device_choice cannot be written" : "success");
        CloudDevice device("kit-dialog-device");
        device.write("kit_test_profile.json", "{\"device\":1}");
        service_.cloud_has(bundle_of("{\"cloud\":1}"), 5);
        boot(device, 7);
        ASSERT_EQ(cloud()->choice(), "conflict");
        if (backup_fails) {
            auto write = cloud()->file_ops.write;
            cloud()->file_ops.write = [write](const std::string& path, const std::string& bytes) {
                return path.find("device_choice") == std::string::npos && write(path, bytes);
            };
        }
        const size_t uploads_before = service_.uploads().size();
        press_status_button();
        press("Keep this device save");
        for (int i = 0; i < 3; ++i) tick();
        if (backup_fails) {
            EXPECT_EQ(cloud()->get_status(), "Could not preserve the device copy · no cloud changes made");
            EXPECT_EQ(cloud()->choice(), "conflict");
            EXPECT_EQ(disk_owner(device), "");
            EXPECT_EQ(service_.uploads().size(), uploads_before);
        } else {
            ASSERT_EQ(service_.uploads().size(), uploads_before + 1);
            const Dictionary upload = service_.uploads().back();
            EXPECT_EQ(upload.get_int("known_revision", -1), 5);
            EXPECT_EQ(upload.get("save").as_dictionary().get("files").as_dictionary().get_string(PROFILE),
                      "{\"device\":1}");
            EXPECT_EQ(disk_owner(device), "7");
            EXPECT_EQ(cloud()->get_status(), "Cloud save: backed up");
            const auto backups = plume::list_dir(cloud()->backups_dir());
            EXPECT_EQ(std::count_if(backups.begin(), backups.end(),
                                    [](const std::string& n) { return n.find("device_choice") != std::string::npos; }),
                      1);
            EXPECT_EQ(std::count_if(backups.begin(), backups.end(),
                                    [](const std::string& n) { return n.find("cloud_choice") != std::string::npos; }),
                      1);
        }
    }
}

// ---- restores ----

TEST_F(KitCloudRestore, CloudChoiceReplacesTheFilesAndReloadsTheScene) {
    ASSERT_TRUE(service_.start());
    CloudDevice device("kit-restore-good");
    device.write("kit_test_profile.json", "{\"device\":1}");
    device.write(SIDE, "old backup");
    service_.cloud_has(bundle_of("{\"cloud\":1}", "[game]\nlevel = 3\n"), 9);
    boot(device, 7);
    ASSERT_EQ(cloud()->choice(), "conflict");
    const plume::NodeRef old_level = tree_->current_scene();
    int applied = 0;
    cloud()->connect("restore_applied", [&](const plume::Array&) { ++applied; });
    press_status_button();
    press("Use cloud & reload");
    EXPECT_EQ(hooks_.prepared, 1);
    EXPECT_EQ(hooks_.reloaded, 1);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(cloud()->get_status(), "Cloud save loaded");
    EXPECT_NE(tree_->current_scene(), old_level) << "the fresh level took over at the end of the frame";
    EXPECT_EQ(levels_made_, 2);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), "{\"cloud\":1}");
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_settings.cfg")).value_or(""), "[game]\nlevel = 3\n");
    EXPECT_FALSE(plume::file_exists(device.dir().file(SIDE)));
    EXPECT_FALSE(plume::file_exists(device.dir().file("kit_test_profile.json.corvane-restore")));
    EXPECT_EQ(cloud()->revision(), 9);
    EXPECT_TRUE(cloud()->initialized());
    EXPECT_FALSE(tree_->is_paused());
    EXPECT_FALSE(cloud()->dialog_open());
}

TEST_F(KitCloudRestore, RollBackAfterTheFirstFileMovedRestoresEveryOriginalByte) {
    ASSERT_TRUE(service_.start());
    CloudDevice device("kit-restore-rollback");
    const std::string profile = "{\"device\":1,\"bytes\":\"\\u00e9\"}";
    device.write("kit_test_profile.json", profile);
    device.write("kit_test_settings.cfg", "[game]\nlevel = 1\n");
    device.write(SIDE, "side bytes");
    service_.cloud_has(bundle_of("{\"cloud\":1}", "[game]\nlevel = 3\n"), 9);
    boot(device, 7);
    ASSERT_EQ(cloud()->choice(), "conflict");
    const auto before = folder_state(device.dir().path());
    int moves = 0;
    auto rename = cloud()->file_ops.rename;
    cloud()->file_ops.rename = [&, rename](const std::string& from, const std::string& to) {
        if (from.ends_with(CorvaneCloudSaveClient::STAGING_SUFFIX) && ++moves == 2) return false;
        return rename(from, to);
    };
    press_status_button();
    press("Use cloud & reload");
    EXPECT_EQ(cloud()->get_status(), "Storage write failed · original device copy restored");
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), profile);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_settings.cfg")).value_or(""), "[game]\nlevel = 1\n");
    EXPECT_EQ(plume::read_text_file(device.dir().file(SIDE)).value_or(""), "side bytes");
    EXPECT_FALSE(plume::file_exists(device.dir().file("kit_test_profile.json.corvane-restore")));
    EXPECT_FALSE(plume::file_exists(device.dir().file("kit_test_settings.cfg.corvane-restore")));
    EXPECT_FALSE(cloud()->pending_reload);
    EXPECT_EQ(hooks_.reloaded, 0);

    // When even the roll-back cannot write, the player is sent to the backups.
    moves = 0;
    auto write = cloud()->file_ops.write;
    cloud()->file_ops.write = [write](const std::string& path, const std::string& bytes) {
        const bool rolling_back = path.find("corvane-cloud-cache") == std::string::npos && path.ends_with(".tmp");
        return !rolling_back && write(path, bytes);
    };
    press_status_button();
    press("Use cloud & reload");
    EXPECT_EQ(cloud()->get_status(), "Storage recovery needed · original copy preserved in device backups");
    EXPECT_EQ(folder_state(device.dir().path()).size() >= before.size(), true);
}

TEST_F(KitCloudRestore, FailedBackupAndEarlyRefusalsWriteNothing) {
    ASSERT_TRUE(service_.start());
    struct Case {
        const char* name;
        std::function<void(KitCloudRestore&)> arrange;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"before_restore cannot be written",
         [](KitCloudRestore& t) {
             auto write = t.cloud()->file_ops.write;
             t.cloud()->file_ops.write = [write](const std::string& path, const std::string& bytes) {
                 return path.find("before_restore") == std::string::npos && write(path, bytes);
             };
         },
         "Could not preserve the device copy · save not changed"},
        {"not loaded from a scene definition",
         [](KitCloudRestore& t) { t.tree_->set_current_scene(std::make_shared<plume::Node>("Handmade")); },
         "Return to the game menu to load your save"},
        {"a named object without the reload hook", [](KitCloudRestore& t) { t.profile_has_hook_ = false; },
         "Save reload is unavailable · both copies kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile_has_hook_ = true;
        hooks_ = {};
        CloudDevice device("kit-restore-refused");
        device.write("kit_test_profile.json", "{\"device\":1}");
        service_.cloud_has(bundle_of("{\"cloud\":1}"), 4);
        if (std::string(c.name).starts_with("a named")) c.arrange(*this);
        boot(device, 7);
        ASSERT_EQ(cloud()->choice(), "conflict");
        if (!std::string(c.name).starts_with("a named")) c.arrange(*this);
        const auto before = folder_state(device.dir().path());
        press_status_button();
        press("Use cloud & reload");
        EXPECT_EQ(cloud()->get_status(), c.status);
        EXPECT_EQ(folder_state(device.dir().path()), before);
        EXPECT_EQ(hooks_.prepared, 0);
        EXPECT_FALSE(cloud()->pending_reload);
    }
}

TEST_F(KitCloudRestore, RefusedReplacementCancelsAndKeepsTheDeviceSave) {
    ASSERT_TRUE(service_.start());
    CloudDevice device("kit-restore-refused-scene");
    device.write("kit_test_profile.json", "{\"device\":1}");
    service_.cloud_has(bundle_of("{\"cloud\":1}"), 4);
    boot(device, 7);
    ASSERT_EQ(cloud()->choice(), "conflict");
    press_status_button();
    // Another replacement already waits: the cloud save's request is refused.
    ASSERT_TRUE(tree_->request_scene_replacement(tree_->instantiate_scene(LEVEL), LEVEL));
    cloud()->on_dialog_action("cloud");
    EXPECT_EQ(hooks_.cancelled, 1);
    EXPECT_EQ(cloud()->get_status(), "Could not reload the game · device save kept");
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), "{\"device\":1}");
    EXPECT_FALSE(cloud()->pending_reload);
    EXPECT_FALSE(tree_->is_paused());
}

TEST_F(KitCloudRestore, FreshGuestSaveDeletesEveryFileAndNamesTheGuest) {
    ASSERT_TRUE(service_.start());
    CloudDevice device("kit-restore-fresh-guest");
    own_device(device, "42");
    device.write("kit_test_profile.json", "{\"theirs\":1}");
    device.write("kit_test_settings.cfg", "[game]\nlevel = 8\n");
    device.write(SIDE, "side");
    boot(device, 0);
    ASSERT_EQ(cloud()->choice(), "switch_guest");
    ASSERT_TRUE(tree_->is_paused());
    press("Start a fresh save");
    EXPECT_EQ(cloud()->get_status(), "Fresh guest save ready");
    for (const std::string& name : std::vector<std::string>{"kit_test_profile.json", "kit_test_settings.cfg", SIDE})
        EXPECT_FALSE(plume::file_exists(device.dir().file(name))) << name;
    EXPECT_EQ(disk_owner(device), "guest");
    EXPECT_FALSE(cloud()->initialized());
    EXPECT_FALSE(tree_->is_paused());
    EXPECT_EQ(hooks_.reloaded, 1);
    // The other account's progress was kept in the backups.
    const auto backups = plume::list_dir(cloud()->backups_dir());
    ASSERT_FALSE(backups.empty());
    bool kept = false;
    for (const std::string& name : backups)
        if (name.find("before_restore") != std::string::npos)
            kept = plume::read_text_file(cloud()->backups_dir() + "/" + name)->find(SIDE) != std::string::npos;
    EXPECT_TRUE(kept);
}

}  // namespace
