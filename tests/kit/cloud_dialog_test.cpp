// The cloud save's dialog and restore, driven through the overlay the way a player presses it,
// with a small game of the test's: a level made from a scene definition and a profile object that
// reloads after a restore.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "kit/cloud_fixture.hpp"
#include "kit/file_bundle.hpp"
#include "kit/kit_common.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/text_layout.hpp"
#include "plume/json.hpp"
#include "support/https_test_server.hpp"
#include "support/service_process.hpp"

using namespace marrowby::testing;
using corvane::CloudSaveCatalog;
using corvane::CorvaneCloudSaveClient;
using corvane::CorvaneOperationHost;
using plume::Dictionary;

namespace {

const std::string PROFILE = "user://kit_test_profile.json";
const std::string SETTINGS = "user://kit_test_settings.cfg";
// A file beside the profile that bundle_of never includes. It shows what a restore does with files
// the cloud save knows nothing about: a finished restore removes it, a rolled-back one must leave
// its old bytes in place.
const std::string SIDE = "kit_test_profile.json.bak";
const std::string LEVEL = "kit_test_level";

// The counts live outside the nodes because a restore replaces the level: the old and the new
// level add to the same numbers.
struct GameHooks {
    int prepared = 0, cancelled = 0, reloaded = 0;
};

// A node offering some of the game's hooks and counting their calls.
class HookNode : public plume::Node, public CorvaneOperationHost {
public:
    // The node borrows the counters and does not own them, so they must outlive any call made on
    // it. The offered list is fixed at construction.
    HookNode(std::string name, GameHooks* hooks, std::vector<std::string> offered)
        : Node(std::move(name)), hooks_(hooks), offered_(std::move(offered)) {}
    // The answer comes from the list alone, so a test can build an object that exists under the
    // right name but lacks a hook.
    bool offers_operation(std::string_view op) const override {
        return std::find(offered_.begin(), offered_.end(), op) != offered_.end();
    }
    // Counts by operation name without looking at the offered list. An operation with no counter
    // is accepted and leaves the numbers as they were.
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
    // httplib runs these handlers on its own threads while the test body changes the replies, so
    // each one takes the mutex before touching shared state. The handlers capture this, so the
    // object has to stay where it was built.
    SaveService() {
        server_.http().Post("/api/games/save/download", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Status and body are set apart from each other: a 500 still carries whatever record
            // was last prepared.
            res.status = status_;
            res.set_content(plume::json_write(download_), "application/json");
        });
        server_.http().Post("/api/games/save/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            uploads_.push_back(plume::json_parse(req.body).value.as_dictionary());
            Dictionary reply;
            reply.set("ok", true);
            // The new revision is the one the client says it knew plus one, so known_revision 5 is
            // answered with 6 and a missing one with 1. The upload is recorded but does not change
            // the download reply, which stays as cloud_has set it.
            reply.set("revision", int64_t(uploads_.back().get_int("known_revision", 0) + 1));
            res.set_content(plume::json_write(reply), "application/json");
        });
    }
    bool start() { return server_.start(); }
    plume::HttpSettings http() const { return server_.client_settings(); }
    // Builds the whole download reply anew. An empty bundle stands for an account without a cloud
    // save: has_save is false and there is no "save" entry, though the revision is still sent.
    void cloud_has(const Dictionary& bundle, int64_t revision) {
        std::lock_guard lock(mutex_);
        download_ = Dictionary();
        download_.set("ok", true);
        download_.set("revision", revision);
        download_.set("has_save", !bundle.empty());
        if (!bundle.empty()) download_.set("save", bundle);
    }
    // Affects downloads only, and stays in force for later boots in the same test until it is set
    // again.
    void answer_status(int status) {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    // Returns a copy made under the lock, so the test can go through it while the server thread
    // adds further uploads.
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

// An empty text leaves that file out of the bundle; it does not store an empty file. The result is
// still a bundle, unlike the empty Dictionary that cloud_has takes as "no save".
Dictionary bundle_of(const std::string& profile, const std::string& settings = "") {
    Dictionary files;
    if (!profile.empty()) files.set(PROFILE, profile);
    if (!settings.empty()) files.set(SETTINGS, settings);
    return corvane::make_bundle(CloudSaveCatalog::TEST_GAME_KEY, files);
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> folder_state(const std::string& root) {
    // The key is the full path, so comparing two of these maps finds added, deleted and changed
    // files at once. Folders are not recorded, so a new empty folder makes no difference; a file
    // that cannot be read shows as "?".
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        out[entry.path().string()] = plume::read_text_file(entry.path().string()).value_or("?");
    }
    return out;
}

// gtest builds one fixture per test, not per table row. Tests that loop over cases therefore share
// the service, the hook counters and the flags between rows, and must reset what a row depends on;
// only the device folder is made anew in each loop.
class KitCloudFixture : public ::testing::Test, public CloudClientsTest {
protected:
    // A tree with the test game's level as the current scene, its profile object and an account
    // client; `account_id` 0 leaves it signed out.
    void boot(const CloudDevice& device, int64_t account_id, const std::string& approval_url = "") {
        // The token and account summary are put in place before configure, which skips pairing
        // altogether. The service reply and the files on the device must be ready before this
        // call, because the first download is handled inside it.
        auto client = start_game(device, service_.http());
        if (account_id > 0) {
            client->access_token = "token-of-the-test";
            Dictionary summary;
            summary.set("id", account_id);
            client->account = summary;
        }
        client->approval_url = approval_url;
        client->configure(options());
        account_ = client;
        // The tests read choice() straight after boot, so these ticks have to carry the cloud
        // client through its start and its first download.
        for (int i = 0; i < 6; ++i) tick();
        // A failed ASSERT in a helper leaves the helper but not the test that called it, so a
        // caller that must not go on without a cloud client has to check again, as the forked
        // child below does.
        ASSERT_NE(cloud(), nullptr);
    }
    // The same game linked for real: paired with the local service as `username`, approved by its
    // operator, until the first download has been answered.
    void boot_on_service(const CloudDevice& device, ServiceProcess& service, const std::string& username) {
        // The order is fixed by the pairing: the code must have arrived before the operator can
        // approve it, and the client can become linked only after the approval. The approval goes
        // straight to the service with the admin token, past the game's client.
        auto client = start_game(device, service.client_settings());
        client->configure(options());
        account_ = client;
        tree_->step(0.0);
        ASSERT_EQ(client->begin_pairing(), corvane::RESULT_OK);
        ASSERT_TRUE(settle([&] { return !client->pair_code.empty() && !client->request_in_flight(); }));
        ServiceCalls calls(service.client_settings());
        ASSERT_EQ(calls
                      .post("/_local/pair/approve",
                            Dictionary{{"pair_code", client->pair_code}, {"username", username}}, service.admin_token())
                      .status,
                  200);
        clock_->advance_ms(2000);
        ASSERT_TRUE(settle([&] { return client->is_linked(); }));
        for (int i = 0; i < 6; ++i) tick();
        ASSERT_NE(cloud(), nullptr);
    }
    // A tree with the test game's level as the current scene and its profile object, and an
    // account client not yet configured.
    std::shared_ptr<corvane::CorvaneBrowserAccountClient> start_game(const CloudDevice& device,
                                                                     const plume::HttpSettings& http) {
        // Both boot paths share this part. The client is returned before configure, so the caller
        // can still set its account first.
        auto client = account_on(device, http);
        tree_->register_scene(LEVEL, [this] {
            // Counts each level the tree makes from the definition, whoever asks for it: one after
            // boot, two once a restore has reloaded the scene.
            ++levels_made_;
            return std::make_shared<HookNode>("Level", &hooks_,
                                              std::vector<std::string>{CorvaneCloudSaveClient::HOOK_PREPARE_RESTORE,
                                                                       CorvaneCloudSaveClient::HOOK_CANCEL_RESTORE});
        });
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void and
        // this one returns the client.
        EXPECT_TRUE(tree_->change_scene(LEVEL));
        // The level offers prepare and cancel, while the reload hook belongs to this separate
        // object under the root. The flags are read here once, so a test has to set them before
        // boot. With the hook switched off the object still exists under its name and offers just
        // "other".
        if (with_profile_object_)
            tree_->root()->add_child(std::make_shared<HookNode>(
                "KitTestProfile", &hooks_,
                std::vector<std::string>{profile_has_hook_ ? CorvaneCloudSaveClient::HOOK_RELOAD_PROFILE : "other"}));
        return client;
    }
    // Leaves the owner record of an earlier session on the device, so it has to be called before
    // boot. The owner is an account id as text, such as "42". The environment key goes through the
    // client's own function, so the record keeps the form the client uses.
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
    // Gives "" when the file does not exist as well as when it names no owner, so expecting ""
    // means that nobody has claimed the device.
    std::string disk_owner(const CloudDevice& device) const {
        const auto text = plume::read_text_file(device.dir().file(
            std::string(CorvaneCloudSaveClient::CACHE_FOLDER) + "/" + CloudSaveCatalog::TEST_GAME_KEY + "/owner.json"));
        return text ? plume::json_parse(*text).value.as_dictionary().get_string("owner") : "";
    }
    // Draws a frame into a recording, so the checks see the text that would reach the screen and
    // not the client's inner state.
    std::vector<std::string> drawn_texts() {
        plume::RecordingCanvas canvas;
        tree_->draw(canvas);
        return canvas.texts();
    }
    // The dialog's button labels as drawn, in order.
    std::vector<std::string> drawn_buttons() {
        // Only texts in this list count as buttons. A new button or a changed label has to be
        // added here as well, or the order checks will not see it.
        static const std::vector<std::string> labels = {
            "Use cloud & reload",   "Keep this device save", "Start a fresh save", "Later", "Close",
            "Link CORVANE account", "Open approval page"};
        std::vector<std::string> out;
        for (const std::string& t : drawn_texts())
            if (std::find(labels.begin(), labels.end(), t) != labels.end()) out.push_back(t);
        return out;
    }
    // Press and release both land on the same point, then one frame of zero length runs. That
    // frame matters: a scene replacement asked for by the click takes effect at its end, so tests
    // can look at the new scene right after the click.
    void click(plume::Vector2 at) {
        tree_->push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, true});
        tree_->push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, false});
        tree_->step(0.0);
    }
    void press_status_button() {
        // Takes the rectangle from the overlay at the time of the click and aims at its centre:
        // one at (10, 20) with size (100, 40) is clicked at (60, 40).
        const plume::Rect2 r = cloud()->overlay()->button_rect();
        click(r.position + r.size * 0.5f);
    }
    void press(const std::string& label) {
        // Returns after the first match, so one press is one click even if the click closes or
        // changes the dialog. An absent label is reported as a failure, but the test goes on.
        for (const auto& [button, rect] : cloud()->overlay()->dialog_button_rects())
            if (button.label == label) return click(rect.position + rect.size * 0.5f);
        ADD_FAILURE() << "no button " << label;
    }

public:
    // These members are public because the table rows of the refusal test change the fixture
    // through a KitCloudRestore reference from inside lambdas, where protected members would be
    // out of reach.
    SaveService service_;
    GameHooks hooks_;
    int levels_made_ = 0;
    bool with_profile_object_ = true;
    bool profile_has_hook_ = true;
    std::shared_ptr<corvane::CorvaneBrowserAccountClient> account_;
    plume::LogCapture log_;
};

// The two empty classes give the dialog tests and the restore tests their own suite names, so
// either group can be run alone with a filter such as KitCloudRestore.*.
class KitCloudDialog : public KitCloudFixture {};
class KitCloudRestore : public KitCloudFixture {};

// Each row sets up a device, an account and a cloud reply, boots the game and compares the
// resulting choice and the drawn buttons.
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
    // The choice follows from who owns the device, who is signed in and what the cloud holds.
    // Owner 99 with account 7 gives switch_cloud when there is a bundle and switch_empty when
    // there is none; no owner with account 7 gives conflict or claim_guest in the same way. Owner
    // 7 with account 7 and equal files leaves nothing to choose.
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
        // A new device per row keeps one row's owner record and save files from deciding the next
        // row's choice.
        CloudDevice device("kit-dialog");
        if (!c.device_owner.empty()) own_device(device, c.device_owner);
        // The text 12 is valid JSON but a number and not an object, so it cannot be a profile.
        // With a cloud bundle at hand the client offers recover.
        if (c.device_profile == "BAD") device.write("kit_test_profile.json", "12");
        else if (!c.device_profile.empty()) device.write("kit_test_profile.json", c.device_profile);
        // Has to come before boot, whose first download already decides the choice.
        service_.cloud_has(c.cloud, 3);
        boot(device, c.account, c.approval);
        EXPECT_EQ(cloud()->choice(), c.choice);
        // A row without a pending choice may leave the dialog closed; the player then opens it
        // with the status button.
        if (!cloud()->dialog_open()) press_status_button();
        ASSERT_TRUE(cloud()->dialog_open());
        EXPECT_EQ(drawn_buttons(), c.buttons);
        if (!c.choice.empty()) {
            EXPECT_EQ(cloud()->button_text(), "Cloud: choose");
        }
        // The same dialog is drawn twice: first into a recording, whose text layout must show no
        // problems, then into a picture.
        plume::RecordingCanvas recording;
        tree_->draw(recording);
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(recording)), std::vector<std::string>{});
        // The picture is for a person to look at. Nothing compares it, so a changed look does not
        // fail the test.
        plume::SoftwareCanvas picture;
        picture.begin_frame();
        picture.clear(plume::Color{0.3f, 0.35f, 0.3f, 1.0f});
        tree_->draw(picture);
        picture.end_frame();
        const std::filesystem::path frames = std::filesystem::path(MARROWBY_BUILD_DIR) / "test_frames";
        std::filesystem::create_directories(frames);
        // The number in the name is the row's distance from the start of the table, so the third
        // row becomes kit_cloud_dialog_2.png. This works because c is a reference into cases; a
        // copy would have an unrelated address.
        picture.save_png((frames / ("kit_cloud_dialog_" + std::to_string(&c - cases.data()) + ".png")).string());
    }
}

TEST_F(KitCloudDialog, MessagesPauseLineApprovalTextAndStatusButtonTexts) {
    ASSERT_TRUE(service_.start());
    {
        CloudDevice device("kit-dialog-guest");
        // A device owned by account 42 with nobody signed in leads to switch_guest, which pauses
        // play until the player has chosen.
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
        // Set by hand in place of a real pairing. The next line reads the message with no frame in
        // between, so the message has to be put together from the account's current code when
        // asked for.
        account_->pair_code = "K7Q2";
        EXPECT_EQ(cloud()->dialog_message(),
                  "Approve account code K7Q2 on the CORVANE website. Return here after approving to check your cloud "
                  "save.\n\nPlay is paused until the correct save is loaded.");
        press("Later");
        EXPECT_FALSE(cloud()->dialog_open());
        EXPECT_TRUE(tree_->is_paused()) << "Later keeps the pause";
        EXPECT_EQ(cloud()->choice(), "switch_guest");
    }
    // The two answers must look different to the player: a 403 asks for the account connection, a
    // 500 is an outage during which the device save is kept.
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
        // No choice is pending here, so the message is the status with a full stop and has no line
        // about play being paused.
        EXPECT_EQ(cloud()->dialog_message(), c.status + ".");
    }
}

TEST_F(KitCloudDialog, KeepingTheDeviceSaveBacksUpFirstThenUploadsOverTheCloudRevision) {
    ASSERT_TRUE(service_.start());
    // Both rounds start from the same conflict and differ in one failing write. The failing round
    // shows that the backup comes first: without it there is no upload and no owner record.
    for (bool backup_fails : {true, false}) {
        SCOPED_TRACE(backup_fails ? "device_choice cannot be written" : "success");
        CloudDevice device("kit-dialog-device");
        device.write("kit_test_profile.json", "{\"device\":1}");
        service_.cloud_has(bundle_of("{\"cloud\":1}"), 5);
        boot(device, 7);
        ASSERT_EQ(cloud()->choice(), "conflict");
        if (backup_fails) {
            // Keeps the real write inside the replacement, so just the paths with "device_choice"
            // in them fail and other writes still reach the disk.
            auto write = cloud()->file_ops.write;
            cloud()->file_ops.write = [write](const std::string& path, const std::string& bytes) {
                return path.find("device_choice") == std::string::npos && write(path, bytes);
            };
        }
        // The service keeps its list of uploads through both rounds, so the checks compare against
        // the count from before the press.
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
            // The upload names revision 5, the one the download delivered, which tells the service
            // which cloud save the player decided to replace.
            EXPECT_EQ(upload.get_int("known_revision", -1), 5);
            EXPECT_EQ(upload.get("save").as_dictionary().get("files").as_dictionary().get_string(PROFILE),
                      "{\"device\":1}");
            EXPECT_EQ(disk_owner(device), "7");
            EXPECT_EQ(cloud()->get_status(), "Cloud save: backed up");
            // Both sides are backed up once: the device copy that was chosen, and the cloud copy
            // that the upload is about to replace.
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
    // Connected before the press, because the restore runs to its end within it.
    cloud()->connect("restore_applied", [&](const plume::Array&) { ++applied; });
    press_status_button();
    press("Use cloud & reload");
    // One prepare on the old level and one reload on the profile object, with one signal: the
    // restore must not run any of these twice.
    EXPECT_EQ(hooks_.prepared, 1);
    EXPECT_EQ(hooks_.reloaded, 1);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(cloud()->get_status(), "Cloud save loaded");
    EXPECT_NE(tree_->current_scene(), old_level) << "the fresh level took over at the end of the frame";
    EXPECT_EQ(levels_made_, 2);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), "{\"cloud\":1}");
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_settings.cfg")).value_or(""), "[game]\nlevel = 3\n");
    // The bundle has no such file, so the restore deletes the old one; otherwise a backup of the
    // replaced progress would lie beside the new profile.
    EXPECT_FALSE(plume::file_exists(device.dir().file(SIDE)));
    // New contents are first written under this staging suffix and then renamed into place, so
    // none may remain after success.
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
        // Counts only moves out of staging files, because the count comes after the suffix test.
        // The first move succeeds and the second is refused, so the failure comes when one new
        // file is already in place beside one old file. Other renames pass through, which leaves
        // the roll-back free to work.
        if (from.ends_with(CorvaneCloudSaveClient::STAGING_SUFFIX) && ++moves == 2) return false;
        return rename(from, to);
    };
    press_status_button();
    press("Use cloud & reload");
    EXPECT_EQ(cloud()->get_status(), "Storage write failed · original device copy restored");
    // Still two: after the refused move the commit stops and tries no further staging file.
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), profile);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_settings.cfg")).value_or(""), "[game]\nlevel = 1\n");
    EXPECT_EQ(plume::read_text_file(device.dir().file(SIDE)).value_or(""), "side bytes");
    EXPECT_FALSE(plume::file_exists(device.dir().file("kit_test_profile.json.corvane-restore")));
    EXPECT_FALSE(plume::file_exists(device.dir().file("kit_test_settings.cfg.corvane-restore")));
    // With no reload pending and no reload hook called, the running game never sees the
    // half-replaced files.
    EXPECT_FALSE(cloud()->pending_reload);
    EXPECT_EQ(hooks_.reloaded, 0);

    // When even the roll-back cannot write, the player is sent to the backups.
    moves = 0;
    auto write = cloud()->file_ops.write;
    // The refusing rename is still in place, and with the count back at zero the commit fails at
    // its second move again. This time .tmp writes outside the cache folder fail too, which stops
    // the roll-back, while backups inside the cache folder can still be written.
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
    // The rows cover three different needs of a restore: a backup that can be written, a scene the
    // tree can make again, and a game object able to reload the profile. If any one is missing,
    // nothing may change on disk.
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
        // Undoes what an earlier row may have left in the shared fixture, so each row starts with
        // a working reload hook and counters at zero.
        profile_has_hook_ = true;
        hooks_ = {};
        CloudDevice device("kit-restore-refused");
        device.write("kit_test_profile.json", "{\"device\":1}");
        service_.cloud_has(bundle_of("{\"cloud\":1}"), 4);
        // This row has to act before boot, since start_game reads the flag while it builds the
        // profile object. The other rows need the running cloud client or the current scene, which
        // exist only after boot.
        if (std::string(c.name).starts_with("a named")) c.arrange(*this);
        boot(device, 7);
        ASSERT_EQ(cloud()->choice(), "conflict");
        if (!std::string(c.name).starts_with("a named")) c.arrange(*this);
        // Taken after boot, so files the client writes while starting do not count as changes made
        // by the refused restore.
        const auto before = folder_state(device.dir().path());
        press_status_button();
        press("Use cloud & reload");
        EXPECT_EQ(cloud()->get_status(), c.status);
        EXPECT_EQ(folder_state(device.dir().path()), before);
        // The refusals come before the game is told to prepare, so there is nothing to cancel
        // either.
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
    // Calls the action directly. No frame passes between the request above and this call, so the
    // earlier replacement is still waiting when the cloud save asks for its own.
    cloud()->on_dialog_action("cloud");
    // The game may already have prepared for the restore when the request is refused, so it has to
    // be told once that the restore is off.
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
    // The record now names "guest"; it is not simply removed. The folder therefore no longer
    // belongs to account 42, and the guest's new progress is not taken for that account's.
    EXPECT_EQ(disk_owner(device), "guest");
    // A fresh guest save has no cloud revision behind it, unlike a restored cloud save, which ends
    // up initialized.
    EXPECT_FALSE(cloud()->initialized());
    EXPECT_FALSE(tree_->is_paused());
    EXPECT_EQ(hooks_.reloaded, 1);
    // The other account's progress was kept in the backups.
    const auto backups = plume::list_dir(cloud()->backups_dir());
    ASSERT_FALSE(backups.empty());
    bool kept = false;
    // Looks for the side file's name in the text of the before_restore backup. Finding it shows
    // that the backup covers the files the restore deletes, and not just the profile and settings.
    for (const std::string& name : backups)
        if (name.find("before_restore") != std::string::npos)
            kept = plume::read_text_file(cloud()->backups_dir() + "/" + name)->find(SIDE) != std::string::npos;
    EXPECT_TRUE(kept);
}

TEST_F(KitCloudDialog, ApprovalPageAndSyncNowReopenTheDialog) {
    ASSERT_TRUE(service_.start());
    CloudDevice device("kit-dialog-approval");
    own_device(device, "42");
    device.write("kit_test_profile.json", "{\"a\":1}");
    boot(device, 0, "https://marrowby.test/pair?code=ABCD");
    ASSERT_EQ(cloud()->choice(), "switch_guest");
    ASSERT_TRUE(cloud()->dialog_open());
    press("Open approval page");
    // The page goes into opened_, so the test can check the exact address. The dialog stays open
    // because the choice is still to be made.
    EXPECT_EQ(opened_, std::vector<std::string>{"https://marrowby.test/pair?code=ABCD"});
    EXPECT_TRUE(cloud()->dialog_open());

    // A page on another host is never opened.
    account_->approval_url = "https://elsewhere.test/pair?code=ABCD";
    press("Open approval page");
    EXPECT_EQ(opened_.size(), 1u);

    // With the choice still pending, a sync asks the player again.
    press("Later");
    ASSERT_FALSE(cloud()->dialog_open());
    // While a choice is pending a sync must not pick a side by itself, so it brings back the
    // dialog with the same buttons.
    cloud()->sync_now();
    EXPECT_TRUE(cloud()->dialog_open());
    EXPECT_EQ(drawn_buttons(),
              (std::vector<std::string>{"Start a fresh save", "Later", "Link CORVANE account", "Open approval page"}));
}

TEST_F(KitCloudRestore, RollBackWhenTheOwnerCannotBeWritten) {
    ASSERT_TRUE(service_.start());
    CloudDevice device("kit-restore-owner");
    device.write("kit_test_profile.json", "{\"device\":1}");
    device.write(SIDE, "side bytes");
    service_.cloud_has(bundle_of("{\"cloud\":1}", "[game]\nlevel = 3\n"), 9);
    boot(device, 7);
    ASSERT_EQ(cloud()->choice(), "conflict");
    auto write = cloud()->file_ops.write;
    // Only the owner record fails. It is part of the restore: new files under the old owner record
    // would mix two states, so the failure has to undo the file changes as well.
    cloud()->file_ops.write = [write](const std::string& path, const std::string& bytes) {
        return path.find("owner.json") == std::string::npos && write(path, bytes);
    };
    press_status_button();
    press("Use cloud & reload");
    EXPECT_EQ(cloud()->get_status(), "Device storage is full · cloud changes paused");
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), "{\"device\":1}");
    // The device had no settings file before the restore. Rolling back therefore means deleting
    // the new one, not writing an empty one.
    EXPECT_FALSE(plume::file_exists(device.dir().file("kit_test_settings.cfg")));
    EXPECT_EQ(plume::read_text_file(device.dir().file(SIDE)).value_or(""), "side bytes");
    EXPECT_FALSE(cloud()->pending_reload);
    EXPECT_EQ(hooks_.reloaded, 0);
    EXPECT_EQ(cloud()->choice(), "conflict") << "both copies stay for the player to choose again";
}

// ---- a restore killed at random moments ----

std::string base64_of(std::string_view bytes) {
    static constexpr char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // Packs up to three bytes into 24 bits, with zeros for missing ones. The cast keeps bytes
        // above 127 from being sign-extended where char is signed.
        for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        // A group of n bytes gives n + 1 letters and then padding. The single byte "A" is 0x41, so
        // v is 0x410000; its first two groups of six bits are both 16, the letter Q, and the
        // result is "QQ==".
        for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? A[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

// The two files count as one unit: a new profile beside old settings equals neither set, which is
// how the kill test recognises a mixed folder.
struct SaveSet {
    std::string profile, settings;
    bool operator==(const SaveSet&) const = default;
};

// The sets differ in name and in padding. For "old" the profile holds 49,152 letters o and the
// settings 16,384.
SaveSet set_named(const std::string& name) {
    // Large enough that a kill often lands inside the writes.
    return {"{\"set\":\"" + name + "\",\"pad\":\"" + std::string(48 * 1024, name[0]) + "\"}",
            "[game]\nset = " + name + "\n; " + std::string(16 * 1024, name[0]) + "\n"};
}

// The shared service is never started here, which is what makes the children's requests fail. The
// children work on the folder while the parent starts them, kills them and examines what is left.
TEST_F(KitCloudRestore, KillDuringRestoreLeavesAWholeSetOrItsBackup) {
    CloudDevice device("kit-restore-kill");
    const SaveSet old_set = set_named("old"), new_set = set_named("new");
    device.write("kit_test_profile.json", old_set.profile);
    device.write("kit_test_settings.cfg", old_set.settings);
    const auto on_disk = [&] {
        return SaveSet{plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or("<none>"),
                       plume::read_text_file(device.dir().file("kit_test_settings.cfg")).value_or("<none>")};
    };
    // Whether some "before_restore" backup holds `set` whole.
    const auto backed_up = [&](const SaveSet& set) {
        // Both encoded texts must match in full, so a backup that was cut short does not count.
        const SaveSet encoded{base64_of(set.profile), base64_of(set.settings)};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device.dir().path())) {
            if (!entry.path().string().ends_with("_before_restore.json")) continue;
            const Dictionary files = plume::json_parse(plume::read_text_file(entry.path().string()).value_or(""))
                                         .value.as_dictionary()
                                         .get("files")
                                         .as_dictionary();
            if (SaveSet{files.get("user://kit_test_profile.json").as_text(),
                        files.get("user://kit_test_settings.cfg").as_text()} == encoded)
                return true;
        }
        return false;
    };

    // A child process of this test boots the test game on the folder (its service unreachable, so
    // no request stays in flight) and restores the two sets in turn until it is killed; with
    // `once` it restores the new set a single time and ends.
    const auto start_child = [&](bool once, int& ready_fd, int64_t clock_ms) {
        int fds[2];
        if (::pipe(fds) != 0) return pid_t(-1);
        const pid_t pid = ::fork();
        // Taken by the parent and also when fork fails. The parent closes its write end so that a
        // dead child shows as the end of the pipe.
        if (pid != 0) {
            ::close(fds[1]);
            ready_fd = fds[0];
            return pid;
        }
        ::close(fds[0]);
        // Each child's backups are named apart from the earlier ones, as a later start's would be.
        clock_->advance_ms(clock_ms);
        boot(device, 7);
        // _exit ends the child without destructors or gtest's own reporting, which belong to the
        // parent. The codes tell the failures apart: 2 for a client that did not come up, 3 for
        // the ready byte, 4 for a refused restore.
        if (!cloud() || !settle([&] { return !cloud()->busy(); })) ::_exit(2);
        // A pause after the first move of the commit, so that kills also land between the moves.
        cloud()->file_ops.rename = [rename = cloud()->file_ops.rename](const std::string& from, const std::string& to) {
            const bool moved = rename(from, to);
            // The delay applies only to the profile's staging file, so it falls after that move,
            // when the profile is already new and the settings may not be.
            if (from.ends_with(std::string("kit_test_profile.json") + CorvaneCloudSaveClient::STAGING_SUFFIX))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return moved;
        };
        const Dictionary bundles[] = {bundle_of(new_set.profile, new_set.settings),
                                      bundle_of(old_set.profile, old_set.settings)};
        // Sent once the game is up and both bundles are built, so the parent's random pause is
        // measured against the restores and not the start.
        if (::write(fds[1], "r", 1) != 1) ::_exit(3);
        // Even rounds restore the new set and odd rounds the old one, so the contents keep
        // changing. With once set, only round 0 runs, which leaves the new set.
        for (int64_t round = 0;; ++round) {
            // One millisecond per round keeps the backup names of successive rounds apart, as the
            // larger step does for whole children.
            clock_->advance_ms(1);
            const bool restored = cloud()->restore_and_reload(bundles[round % 2], "7", round);
            // Lets the requested scene replacement take place before the next round asks for
            // another.
            tree_->step(0.0);
            if (once) ::_exit(restored ? 0 : 4);
        }
    };
    const auto wait_ready = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        // Waits at most 20 seconds. If the child ends early, poll returns and read gives 0 bytes,
        // so the answer is false and not an endless wait.
        return ::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1 && c == 'r';
    };

    // The fixed seed repeats the same pauses in each run, but where a kill lands still depends on
    // the speed of the machine.
    std::mt19937 random(20240611);
    // Up to 0.3 seconds, against the 0.1 seconds that each commit rests between its moves, so
    // kills spread over several stages of the restores.
    std::uniform_int_distribution<int> pause_us(0, 300000);
    int whole_old = 0, whole_new = 0, mixed = 0;
    // The set last seen whole on disk. It starts as the old set, which the test wrote itself, and
    // is left alone by a mixed result.
    SaveSet last_whole = old_set;
    // The folder is not reset between kills, so each child has to start from whatever the one
    // before it left behind.
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int ready = -1;
        // The fork gives the child a copy of the clock, so its advances never reach the parent.
        // The step is therefore counted from the start each time: one hour for the first child,
        // fifty for the last.
        const pid_t child = start_child(false, ready, (kill + 1) * int64_t(3'600'000));
        ASSERT_GT(child, 0);
        const bool started = wait_ready(ready);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready);
        // Checked only after the child has been killed and waited for, so a failed start leaves no
        // process behind.
        ASSERT_TRUE(started) << "the child never reached its restores";
        const SaveSet now = on_disk();
        if (now == old_set || now == new_set) {
            ++(now == old_set ? whole_old : whole_new);
            last_whole = now;
        } else {
            ++mixed;
            EXPECT_TRUE(backed_up(last_whole)) << "a mixed folder without a whole backup of what it held";
        }
    }
    std::cout << "after 50 kills: " << whole_old << " old, " << whole_new << " new, " << mixed
              << " mid-commit with the backup whole\n";
    // Without these two checks the loop could pass with kills that all landed too early to test
    // anything.
    EXPECT_GT(whole_new, 0) << "the kills never landed after a restore";
    EXPECT_GT(mixed, 0) << "the kills never landed between the moves";

    // The next start restores over whatever was left, staging files included.
    int ready = -1;
    // Hour 51 follows the last kill's hour 50, so this child's backup names are new as well.
    const pid_t child = start_child(true, ready, 51 * int64_t(3'600'000));
    ASSERT_GT(child, 0);
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // WNOHANG gives 0 while the child still runs, so the loop can watch the time. A child that
    // hangs is killed after 30 seconds and then fails the exit check below.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(ready);
    // Exit code 0 means that the restore itself reported success; a child ended by a signal does
    // not pass WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(on_disk(), new_set);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device.dir().path()))
        EXPECT_FALSE(entry.path().string().ends_with(CorvaneCloudSaveClient::STAGING_SUFFIX)) << entry.path();
}

// The whole path against a real service process, where revisions come from the service: 1 for the
// first upload, 2 and 3 stored as if by another device, 4 for the last one.
TEST_F(KitCloudRestore, ChoicesAnsweredWithTheServicesCopies) {
    TempDir service_dir("kit-restore-service");
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, service_dir.path());
    ASSERT_TRUE(service.start());
    CloudDevice device("kit-restore-on-service");
    device.write("kit_test_profile.json", "{\"device\":1}");
    boot_on_service(device, service, "restoreguard");
    // A guest's progress and an account without a cloud save: the player keeps it as the account's.
    ASSERT_TRUE(settle([&] { return !cloud()->choice().empty() && !cloud()->busy(); }));
    ASSERT_EQ(cloud()->choice(), "claim_guest");
    if (!cloud()->dialog_open()) press_status_button();
    press("Keep this device save");
    // The condition also ticks the game, because the upload and its answer are handled in the
    // game's own frames.
    ASSERT_TRUE(settle([&] {
        tick();
        return cloud()->revision() == 1;
    })) << cloud()->get_status();

    // Another device of the account stores newer progress; the next download finds the conflict.
    ServiceCalls calls(service.client_settings());
    // Plays another device of the same account: it uses the account's token but goes past this
    // game's client, which learns of the new save only at its next download. The known revision
    // has to be the service's current one for the store to be accepted.
    const auto store = [&](const Dictionary& bundle, int64_t known) {
        const plume::HttpResponse r = calls.post(
            "/api/games/save/upload",
            Dictionary{{"game_key", CloudSaveCatalog::TEST_GAME_KEY}, {"known_revision", known}, {"save", bundle}},
            account_->access_token);
        ASSERT_EQ(r.status, 200) << r.body;
    };
    // Names revision 1 as known and so becomes revision 2, the number the restored client must
    // report further down.
    store(bundle_of("{\"elsewhere\":1}", "[game]\nlevel = 4\n"), 1);
    cloud()->sync_now();
    ASSERT_TRUE(settle([&] {
        tick();
        return !cloud()->choice().empty();
    }));
    ASSERT_EQ(cloud()->choice(), "conflict");
    if (!cloud()->dialog_open()) press_status_button();
    press("Use cloud & reload");
    EXPECT_EQ(cloud()->get_status(), "Cloud save loaded");
    EXPECT_EQ(hooks_.reloaded, 1);
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_profile.json")).value_or(""), "{\"elsewhere\":1}");
    EXPECT_EQ(plume::read_text_file(device.dir().file("kit_test_settings.cfg")).value_or(""), "[game]\nlevel = 4\n");
    EXPECT_EQ(cloud()->revision(), 2);

    // Again, and this time the device's progress is kept: it replaces the service's revision 3.
    device.write("kit_test_profile.json", "{\"device\":2}");
    store(bundle_of("{\"elsewhere\":2}"), 2);
    cloud()->sync_now();
    ASSERT_TRUE(settle([&] {
        tick();
        return !cloud()->choice().empty();
    }));
    ASSERT_EQ(cloud()->choice(), "conflict");
    if (!cloud()->dialog_open()) press_status_button();
    press("Keep this device save");
    ASSERT_TRUE(settle([&] {
        tick();
        return cloud()->get_status() == "Cloud save: backed up";
    }));
    // The service stood at 3 after the second store, and the upload that replaces it makes 4.
    EXPECT_EQ(cloud()->revision(), 4);
    // Asks the service directly for what it holds, so the check does not rest on the client's own
    // view of the upload.
    const Dictionary held = ServiceCalls::record(calls.post(
        "/api/games/save/download", Dictionary{{"game_key", CloudSaveCatalog::TEST_GAME_KEY}}, account_->access_token));
    EXPECT_EQ(held.get("save").as_dictionary().get("files").as_dictionary().get_string(PROFILE), "{\"device\":2}");
}

}  // namespace
