// The kit's cloud save: its rules as tables, and one scenario of two devices and one account
// against the real local service.
#include <gtest/gtest.h>

#include "kit/cloud_fixture.hpp"
#include "kit/file_bundle.hpp"
#include "plume/json.hpp"
#include "service/service_fixture.hpp"
#include "support/harness.hpp"
#include "support/https_test_server.hpp"

using namespace marrowby::testing;
using corvane::CloudSaveCatalog;
using corvane::CorvaneCloudSaveClient;
using plume::Dictionary;

namespace {

// Paths with this prefix resolve inside the current user data folder, so a test creates this file
// with device.write("kit_test_profile.json", ...), without the prefix. PROFILE and SETTINGS are,
// in this order, what the catalog lists for TEST_GAME_KEY.
const std::string PROFILE = "user://kit_test_profile.json";
const std::string SETTINGS = "user://kit_test_settings.cfg";

// CloudClientsTest is not a gtest class itself: its constructor and destructor do the set-up and
// clean-up around each test, so no SetUp() or TearDown() is needed. log_ is a member of this
// class, so it is built after both bases and gone before ~CloudClientsTest drops the tree.
class KitCloudSave : public ::testing::Test, public CloudClientsTest {
protected:
    // A linked account (token and id set by hand) whose requests reach `http`.
    std::shared_ptr<corvane::CorvaneBrowserAccountClient> linked(const CloudDevice& device,
                                                                 const plume::HttpSettings& http, Dictionary account) {
        // This replaces the tree, so a cloud() pointer taken before a call to linked() belongs to
        // the old one.
        auto client = account_on(device, http);
        // The token and account are in place before configure() and the first frame, which is what
        // lets these tests skip pairing.
        client->access_token = "token-of-the-test";
        client->account = account;
        client->configure(options());
        tree_->step(0.0);
        return client;
    }
    plume::LogCapture log_;
};

TEST_F(KitCloudSave, ConfigureKeepsOnlySafeSavePathsSortedOnce) {
    CorvaneCloudSaveClient client;
    client.configure({"user://b.cfg", "user://a.json", "user://a.json", "user://c.INI", "user://notes.txt",
                      "user://../outside.json", "user://sub\\x.json", "user://corvane-account-link.json",
                      "user://my-account-link.cfg", "user://bearer.json", "/etc/passwd.json", "user://"});
    EXPECT_EQ(client.files(), (std::vector<std::string>{"user://a.json", "user://b.cfg", "user://c.INI"}));
    // Backup paths have their own rule: a.json, which configure() accepts, is refused here, and
    // the .bak file is taken.
    client.configure_backup_paths({"user://a.json", "user://a.json.bak", "user://../x.bak", "/tmp/x.bak"});
    EXPECT_EQ(client.backup_paths(), (std::vector<std::string>{"user://a.json.bak"}));
}

TEST_F(KitCloudSave, FileTextRulesRefuseConstructorsNumbersAndBrokenConfigs) {
    struct Case {
        const char* path;
        std::string text;
        bool valid;
    };
    // The path's ending picks the rules. For cfg and ini text, a constructor is refused even with
    // a blank before its parenthesis or inside an array, while the word Object within a quoted
    // string passes, so a plain word search would not do. A value may run over several lines but
    // must be closed by the end of the text. JSON must have an object or an array at the top. The
    // last row is well-formed, 101 arrays inside one another, so it is the depth that is refused
    // and not the syntax.
    const Case cases[] = {
        {"user://s.cfg", "[audio]\nvolume = 0.5\n; a comment\nname = \"Night Guard\"\n", true},
        {"user://s.cfg", "[grid]\ncells = [1, 2,\n  3]\n", true},
        {"user://s.ini", "key = \"text with Object in it\"\n", true},
        {"user://s.cfg", "[main]\nnode = Object(Node, \"script\": null)\n", false},
        {"user://s.cfg", "[main]\nres = Resource (\"res://x.tres\")\n", false},
        {"user://s.cfg", "[main]\nres = ExtResource(1)\n", false},
        {"user://s.cfg", "[main]\nres = [SubResource(\"a\")]\n", false},
        {"user://s.cfg", "[main]\njust a line\n", false},
        {"user://s.cfg", "[main]\nopen = [1, 2\n", false},
        {"user://s.cfg", "", false},
        {"user://s.json", "{\"level\": 3}", true},
        {"user://s.json", "[1, 2]", true},
        {"user://s.json", "42", false},
        {"user://s.json", "\"text\"", false},
        {"user://s.json", "{broken", false},
        {"user://s.json", "[" + std::string(100, '[') + std::string(101, ']'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(corvane::is_valid_file_text(c.path, c.text), c.valid) << c.text;
}

// The client stands alone here, without a tree or an account: snapshot() needs just the configured
// paths and the user data folder.
TEST_F(KitCloudSave, UnreadableDeviceFilesGiveTheReadErrorAndNoBundle) {
    CloudDevice device("kit-cloud-read");
    // account_on() is not called in this test, so the folder has to be set by hand; the fixture's
    // destructor puts the old one back.
    plume::set_user_data_dir(device.dir().path());
    CorvaneCloudSaveClient client;
    // The third file is never written, so each row also covers a configured file that does not
    // exist.
    client.configure({PROFILE, SETTINGS, "user://kit_test_extra.json"});
    struct Case {
        const char* what;
        std::string profile, settings, extra;
        std::string error;
    };
    const std::string big(300000, 'x');
    // The last two rows hold almost the same total, 300004 + 300011 = 600015 bytes against 600004
    // + 10 = 600014, yet give different errors. The total alone therefore does not choose the
    // message: one oversized file has its own.
    const Case cases[] = {
        {"readable files", "{\"a\": 1}", "[s]\nk = 1\n", "", ""},
        {"a cfg constructor", "{\"a\": 1}", "[s]\nk = Object(Node)\n", "",
         "Device save could not be read · last cloud backup kept"},
        {"a json number", "7", "[s]\nk = 1\n", "", "Device save could not be read · last cloud backup kept"},
        {"two files of 300000 bytes", "[\"" + big + "\"]", "[s]\nk = \"" + big + "\"\n", "",
         "Device save could not be read · last cloud backup kept"},
        {"one file too large", "[\"" + std::string(600000, 'y') + "\"]", "[s]\nk = 1\n", "",
         "Cloud save is too large · device save kept"},
    };
    for (const Case& c : cases) {
        // Both files are overwritten for each row, so nothing of the row before is left over.
        device.write("kit_test_profile.json", c.profile);
        device.write("kit_test_settings.cfg", c.settings);
        std::string error;
        const Dictionary bundle = client.snapshot(error);
        EXPECT_EQ(error, c.error) << c.what;
        // An error and a bundle exclude each other: a failed read must give an empty bundle, never
        // a partial one.
        EXPECT_EQ(bundle.empty(), !c.error.empty()) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(bundle.get("files").as_dictionary().size(), 2u) << "a missing file is left out";
        }
    }
}

TEST_F(KitCloudSave, BundlesFromTheServiceNamingOtherFilesOrTooLargeAreRefused) {
    const std::vector<std::string> files = {PROFILE, SETTINGS};
    // make_bundle() takes whatever path and text it is given, so the refusals below come from
    // is_valid_bundle(). Each refused bundle differs from the accepted first one in what its check
    // is about: the path, the size, the game key or the type of the contents.
    const auto bundle_with = [](const std::string& path, const std::string& text) {
        Dictionary contents;
        contents.set(path, text);
        return corvane::make_bundle(CloudSaveCatalog::TEST_GAME_KEY, contents);
    };
    EXPECT_TRUE(corvane::is_valid_bundle(bundle_with(PROFILE, "{}"), CloudSaveCatalog::TEST_GAME_KEY, files));
    EXPECT_FALSE(corvane::is_valid_bundle(bundle_with("user://autorun.cfg", "[a]\nb = 1\n"),
                                          CloudSaveCatalog::TEST_GAME_KEY, files));
    EXPECT_FALSE(corvane::is_valid_bundle(bundle_with("user://../kit_test_profile.json", "{}"),
                                          CloudSaveCatalog::TEST_GAME_KEY, files));
    EXPECT_FALSE(corvane::is_valid_bundle(bundle_with(PROFILE, "[\"" + std::string(530000, 'z') + "\"]"),
                                          CloudSaveCatalog::TEST_GAME_KEY, files));
    EXPECT_FALSE(corvane::is_valid_bundle(bundle_with(PROFILE, "{}"), "another-game", files));
    Dictionary not_text = bundle_with(PROFILE, "{}");
    // set() acts on the dictionary that get() hands back, so this relies on dictionaries sharing
    // their contents. With a copy, not_text would stay the valid bundle from above and the check
    // would fail.
    not_text.get("files").as_dictionary().set(PROFILE, int64_t(3));
    EXPECT_FALSE(corvane::is_valid_bundle(not_text, CloudSaveCatalog::TEST_GAME_KEY, files));
}

TEST_F(KitCloudSave, TheCatalogKnowsTheTestKeyAndNotTheGamesOwn) {
    EXPECT_TRUE(CloudSaveCatalog::files_for("marrowby").empty());
    EXPECT_EQ(CloudSaveCatalog::files_for(CloudSaveCatalog::TEST_GAME_KEY),
              (std::vector<std::string>{PROFILE, SETTINGS}));
    EXPECT_EQ(CloudSaveCatalog::program_objects_for(CloudSaveCatalog::TEST_GAME_KEY),
              (std::vector<std::string>{"KitTestProfile"}));

    // Only a key the catalog names gets a cloud save; a dedicated server or headless display none.
    CloudDevice device("kit-cloud-binding");
    for (const char* key : {"marrowby", CloudSaveCatalog::TEST_GAME_KEY}) {
        // Each round gets a fresh tree, so a cloud client made for one key cannot be found in the
        // round of the next.
        auto client = account_on(device, {});
        client->configure(options(key));
        tree_->step(0.0);
        EXPECT_EQ(cloud() != nullptr, std::string(key) != "marrowby") << key;
    }
    plume::set_feature_tags({"dedicated_server"});
    account_on(device, {})->configure(options());
    tree_->step(0.0);
    EXPECT_EQ(cloud(), nullptr);
    // The tag is cleared first so that the headless case below rests on the display driver's name
    // alone.
    plume::reset_feature_tags();
    plume::set_display_driver_name("headless");
    account_on(device, {})->configure(options());
    tree_->step(0.0);
    EXPECT_EQ(cloud(), nullptr);
}

TEST_F(KitCloudSave, NetworkRestoreLeavesTheRoomThenStopsTheGamesNetwork) {
    // The host offers every operation except "nothing", so which ones run is decided by
    // prepare_network_restore() and not by the host. Each call is logged as name.operation, which
    // lets one list show both the target and the order.
    struct Host : plume::Node, corvane::CorvaneOperationHost {
        explicit Host(std::vector<std::string>* log) : log(log) {}
        bool offers_operation(std::string_view op) const override { return op != "nothing"; }
        void call_operation(std::string_view op) override { log->push_back(get_name() + "." + std::string(op)); }
        std::vector<std::string>* log;
    };
    // Declared before the tree because the hosts keep a raw pointer to it; the tree is destroyed
    // first.
    std::vector<std::string> calls;
    plume::SceneTree tree;
    for (const char* name : {"CorvaneRoomSession", "KitTestNetwork"}) {
        auto host = std::make_shared<Host>(&calls);
        host->set_name(name);
        tree.root()->add_child(host);
    }
    CloudSaveCatalog::prepare_network_restore(tree, "marrowby");
    CloudSaveCatalog::prepare_network_restore(tree, CloudSaveCatalog::TEST_GAME_KEY);
    // The first entry is from "marrowby", which leaves KitTestNetwork alone although it is present
    // and would accept the call. The other two are from the test key: the room is left before the
    // network stops.
    EXPECT_EQ(calls, (std::vector<std::string>{"CorvaneRoomSession.leave_room", "CorvaneRoomSession.leave_room",
                                               "KitTestNetwork.stop_for_restore"}));
}

TEST_F(KitCloudSave, AnAccountWithoutAnIdStaysVerifyingAndSendsNothing) {
    HttpsTestServer server;
    int requests = 0;
    // The pattern matches any path, so a POST to whichever endpoint would be counted.
    server.http().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(server.start());
    CloudDevice device("kit-cloud-noid");
    Dictionary summary;
    summary.set("display_name", "No Id");
    linked(device, server.client_settings(), summary);
    ASSERT_NE(cloud(), nullptr);
    // Eight seconds of test time, one frame for each, give the client repeated chances to send
    // something.
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(cloud()->get_status(), "Cloud save: verifying account");
    EXPECT_EQ(cloud()->owner(), "");
    EXPECT_EQ(requests, 0);
}

TEST_F(KitCloudSave, FailedRequestsRetryAfter10_20_40_60Seconds) {
    // Nobody listens on the port: every request fails at once.
    plume::HttpSettings nowhere;
    nowhere.ca_file = test_ca_dir() + "/ca.pem";
    {
        // The server is started just to obtain working settings with a real port; they are kept
        // after the block ends and the server is gone.
        HttpsTestServer closed;
        ASSERT_TRUE(closed.start());
        nowhere = closed.client_settings();
    }
    CloudDevice device("kit-cloud-retry");
    Dictionary summary;
    summary.set("id", int64_t(41));
    linked(device, nowhere, summary);
    // The first failure comes without moving the test clock, so the wait checked below is counted
    // from the present clock time.
    ASSERT_TRUE(settle([&] { return cloud()->failures() == 1 && !cloud()->busy(); }));
    EXPECT_EQ(cloud()->get_status(), "Cloud unavailable · device save kept");
    // With 1, 2, 3 and 4 failures the wait is 10, 20, 40 and 60 s: it doubles until 80 would pass
    // the limit of 60.
    for (const int64_t wait : {10000, 20000, 40000, 60000}) {
        const int failures = cloud()->failures();
        EXPECT_EQ(cloud()->retry_at_ms() - clock_->monotonic_ms(), wait) << failures;
        // Stops one second short of the retry. tick() lets a started request finish, so one sent
        // too early would already show in failures().
        tick(wait - 1000);
        EXPECT_EQ(cloud()->failures(), failures) << "no request before the wait is over";
        // Lands exactly on retry_at_ms(), which must be enough to send. settle() does not move the
        // test clock, so the next round can compare the new wait exactly.
        tick(1000);
        ASSERT_TRUE(settle([&] { return !cloud()->busy() && cloud()->failures() == failures + 1; })) << failures;
    }
    EXPECT_EQ(cloud()->retry_at_ms() - clock_->monotonic_ms(), 60000) << "the wait stays at 60 s";
    EXPECT_EQ(cloud()->failures(), 5);
}

// Uses the game's own boot through Harness instead of the cloud fixture, which would add an
// account client itself.
TEST(KitCloudSaveGameBoot, TheGamesOwnBootCreatesNoKitAccountOrCloudObjects) {
    Harness h;
    ASSERT_TRUE(h.boot());
    h.step(5);
    // A std::function, because the lambda has to call itself by name. The casts go by type, so an
    // object under another name or of a derived class is found at any depth.
    const std::function<bool(const plume::NodeRef&)> any_kit_object = [&](const plume::NodeRef& node) {
        if (dynamic_cast<corvane::CorvaneAccountClient*>(node.get()) ||
            dynamic_cast<corvane::CorvaneCloudSaveClient*>(node.get()) ||
            dynamic_cast<corvane::CorvaneCloudSaveBootstrap*>(node.get()))
            return true;
        for (const plume::NodeRef& child : node->get_children())
            if (any_kit_object(child)) return true;
        return false;
    };
    EXPECT_FALSE(any_kit_object(h.tree().root()));
    EXPECT_EQ(h.tree().root()->find_child(CorvaneCloudSaveClient::OBJECT_NAME), nullptr);
    EXPECT_EQ(h.tree().root()->find_child("CloudAccount"), nullptr);
}

}  // namespace
