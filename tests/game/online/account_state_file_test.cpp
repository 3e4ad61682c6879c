// The account state file as the bridge finds it at start-up: another service's link, states that
// do not survive a restart, secrets of older files moved to the credential store, files that are
// missing or no object, and a folder the file cannot be written to.
#include <gtest/gtest.h>

#include "game/online/account_fixture.hpp"
#include "plume/credential_store.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"

using namespace marrowby;
using namespace marrowby::testing;
using plume::Dictionary;

namespace {

// As long as a generated id but easy to recognise, so a test can tell whether the id in the file
// was kept or replaced.
const std::string DEVICE(48, 'a');

class AccountStateFile : public AccountSuite {
protected:
    std::string state_path() const { return user_dir_.file(GameAccountBridge::STATE_FILE); }
    // Opens a new store on each call, with the folder and file_only setting that start_bridge
    // gives the bridge. Secrets put in here are found by the bridge, and reads here see what it
    // saved.
    plume::CredentialStore store() {
        plume::CredentialStoreSettings s;
        s.application = "marrowby";
        s.folder = user_dir_.file("credentials");
        s.file_only = true;
        return plume::CredentialStore(s);
    }
    Dictionary stored() const {
        return plume::json_parse_value(plume::read_text_file(state_path()).value_or("")).as_dictionary();
    }
};

// Every row prepares the file and the stored token, starts a bridge and then checks the bridge,
// the rewritten file and the store. No frame is stepped, so the results come from start-up alone.
TEST_F(AccountStateFile, StartUpTable) {
    struct Case {
        const char* what;
        std::string file;  // "" leaves no file
        std::string token_in_store;
        std::string state, status, token, cloud_mode;
        // False where the file gives no usable record; the bridge then makes a new id, still 48
        // characters long.
        bool keeps_device;
    };
    // Has no braces, so that rows can add their own fields. The address ends in "/" while the
    // bridge is configured without one, and the rows built on it must still count as the same
    // service.
    const std::string base = R"("device_id":")" + DEVICE + R"(","api_base_url":"https://marrowby.test/api/")";
    // "linked" survives only with a token, from the store or from an older file. A revoked link
    // starts as unlinked yet keeps its stored token, whereas a link to another service loses it.
    // The state and cloud mode are read without regard to case, and an unknown cloud mode becomes
    // "local_only".
    const Case cases[] = {
        {"a linked file with its token", "{" + base + R"(,"state":"LINKED","account_label":"Ann"})", "tok-1", "linked",
         "LINKED // ANN // CORVANE READY", "tok-1", "local_only", true},
        {"linked without a token", "{" + base + R"(,"state":"linked"})", "", "unlinked",
         GameAccountBridge::UNLINKED_TEXT, "", "local_only", true},
        {"expired", "{" + base + R"(,"state":"expired"})", "", "unlinked", GameAccountBridge::UNLINKED_TEXT, "",
         "local_only", true},
        {"revoked", "{" + base + R"(,"state":"revoked"})", "tok-2", "unlinked", GameAccountBridge::UNLINKED_TEXT,
         "tok-2", "local_only", true},
        {"error", "{" + base + R"(,"state":"error"})", "", "unlinked", GameAccountBridge::UNLINKED_TEXT, "",
         "local_only", true},
        {"an unknown state", "{" + base + R"(,"state":"haunted","cloud_mode":"everywhere"})", "", "unlinked",
         GameAccountBridge::UNLINKED_TEXT, "", "local_only", true},
        {"another service's link",
         R"({"device_id":")" + DEVICE +
             R"(","api_base_url":"https://old.example/api","state":"linked","account_label":"Old",)"
             R"("cloud_mode":"LOCAL_CLOUD","cloud_revision":7,"pair_code":"OLDCODE"})",
         "tok-old", "unlinked", GameAccountBridge::UNLINKED_TEXT, "", "local_cloud", true},
        {"older secrets in the file",
         "{" + base + R"(,"state":"linked","bearer_token":"tok-file","pair_secret":"sec"})", "", "linked",
         "LINKED // CORVANE READY", "tok-file", "local_only", true},
        {"no file", "", "", "unlinked", GameAccountBridge::UNLINKED_TEXT, "", "local_only", false},
        {"a list", "[1, 2, 3]", "", "unlinked", GameAccountBridge::UNLINKED_TEXT, "", "local_only", false},
        {"not JSON", "{\"state\": \"linked\"", "", "unlinked", GameAccountBridge::UNLINKED_TEXT, "", "local_only",
         false},
    };
    for (const Case& c : cases) {
        // All rows share one folder. The state file, the two files that may lie beside it and both
        // stored secrets are removed, so no row sees what the previous one left.
        for (const char* side : {"", ".tmp", ".replace-old"}) plume::remove_file(state_path() + side);
        store().erase(GameAccountBridge::TOKEN_ENTRY);
        store().erase(GameAccountBridge::PAIR_SECRET_ENTRY);
        if (!c.file.empty()) {
            ASSERT_TRUE(plume::write_text_file(state_path(), c.file)) << c.what;
        }
        if (!c.token_in_store.empty()) store().set(GameAccountBridge::TOKEN_ENTRY, c.token_in_store);

        auto bridge = start_bridge({});
        EXPECT_EQ(bridge->state, c.state) << c.what;
        EXPECT_EQ(bridge->status_text, c.status) << c.what;
        EXPECT_EQ(bridge->bearer_token, c.token) << c.what;
        EXPECT_EQ(bridge->cloud_mode, c.cloud_mode) << c.what;
        EXPECT_EQ(bridge->device_id.size(), 48u) << c.what;
        EXPECT_EQ(bridge->device_id == DEVICE, c.keeps_device) << c.what;

        // The file on disk is whole again and never holds a secret.
        const Dictionary file = stored();
        // Holds for the rows without a readable file too: start-up writes a new record, so the
        // fresh id is already on disk.
        EXPECT_EQ(file.get_string("device_id"), bridge->device_id) << c.what;
        EXPECT_FALSE(file.has("bearer_token")) << c.what;
        EXPECT_FALSE(file.has("pair_secret")) << c.what;
        EXPECT_EQ(store().get(GameAccountBridge::TOKEN_ENTRY).value_or(""), c.token) << c.what;
    }
}

// Complements the table by reading the file itself after a change of service. What belongs to the
// old link is cleared, while the device id and the player's cloud mode stay.
TEST_F(AccountStateFile, AChangedServiceResetsTheLinkAndKeepsDeviceAndCloudMode) {
    ASSERT_TRUE(plume::write_text_file(state_path(), R"({"device_id":")" + DEVICE +
                                                         R"(","api_base_url":"https://old.example/api/",)"
                                                         R"("state":"linked","account_label":"Old","pair_code":"C0DE",)"
                                                         R"("cloud_mode":"cloudcorvane","cloud_revision":9})"));
    // Both secrets are present before the start, so their absence afterwards is the bridge's
    // doing.
    store().set(GameAccountBridge::TOKEN_ENTRY, "tok-old");
    store().set(GameAccountBridge::PAIR_SECRET_ENTRY, "sec-old");
    auto bridge = start_bridge({});
    const Dictionary file = stored();
    // Saved as the newly configured address, without a trailing "/". The next start then finds its
    // own service and keeps the link.
    EXPECT_EQ(file.get_string("api_base_url"), "https://marrowby.test/api");
    EXPECT_EQ(file.get_string("state"), "unlinked");
    EXPECT_EQ(file.get_string("device_id"), DEVICE);
    EXPECT_EQ(file.get_string("cloud_mode"), "cloudcorvane");
    EXPECT_EQ(file.get_string("account_label"), "");
    EXPECT_EQ(file.get_string("pair_code"), "");
    // The -1 default tells a missing key from a stored 0: the old revision 9 has to be written
    // back as 0, not dropped.
    EXPECT_EQ(file.get_int("cloud_revision", -1), 0);
    // has_value() asks for the entry to be gone. The table's value_or("") would also accept an
    // entry left behind empty.
    EXPECT_FALSE(store().get(GameAccountBridge::TOKEN_ENTRY).has_value());
    EXPECT_FALSE(store().get(GameAccountBridge::PAIR_SECRET_ENTRY).has_value());
    EXPECT_FALSE(bridge->cloud_initialized);
}

TEST_F(AccountStateFile, OlderSecretsMoveIntoTheCredentialStore) {
    // Three leftovers in one file: a secret to move, an empty bearer_token whose key must go as
    // well, and a negative revision that is raised to 0.
    ASSERT_TRUE(plume::write_text_file(
        state_path(), R"({"device_id":")" + DEVICE +
                          R"(","api_base_url":"https://marrowby.test/api","state":"pending","pair_code":"PAIR2345",)"
                          R"("pair_secret":"sec-file","bearer_token":"","cloud_revision":-4})"));
    auto bridge = start_bridge({});
    // Unlike "expired" or "error", a pending pairing outlives a restart, since the code and its
    // secret are both still at hand.
    EXPECT_EQ(bridge->state, "pending");
    EXPECT_EQ(bridge->status_text, "PAIRING PAIR2345 // APPROVE IN BROWSER");
    // The first poll after a restart is due a quarter of a second in. The value is still untouched
    // because no frame has been stepped.
    EXPECT_DOUBLE_EQ(bridge->poll_timer, 0.25);
    EXPECT_EQ(bridge->cloud_revision, 0);
    EXPECT_EQ(store().get(GameAccountBridge::PAIR_SECRET_ENTRY).value_or(""), "sec-file");
    const std::string text = plume::read_text_file(state_path()).value_or("");
    // Searches the raw text, so the secret may not remain under some other key either; the has()
    // checks cover just the two old names.
    EXPECT_EQ(text.find("sec-file"), std::string::npos);
    EXPECT_FALSE(stored().has("bearer_token"));
    EXPECT_FALSE(stored().has("pair_secret"));

    // A restart finds the secret in the store.
    auto again = start_bridge({});
    // The file no longer holds the secret, so this value can only have come from the credential
    // store.
    EXPECT_EQ(again->pair_secret, "sec-file");
    EXPECT_EQ(again->state, "pending");
}

TEST_F(AccountStateFile, AFolderThatCannotBeWrittenLogsOneLineAndTheLinkGoesOn) {
    // A path below an ordinary file cannot be created whatever rights the user has, which makes
    // the write fail dependably. The credentials folder still lies in the writable test folder, so
    // the state file alone is affected.
    ASSERT_TRUE(plume::write_text_file(user_dir_.file("plain"), "a file, not a folder"));
    plume::set_user_data_dir(user_dir_.file("plain") + "/data");
    plume::LogCapture log;
    auto bridge = start_bridge({});
    EXPECT_EQ(bridge->device_id.size(), 48u);
    // The state still changes although saving fails: the bridge goes on from memory.
    bridge->mark_revoked();  // a second save: no second line
    EXPECT_EQ(bridge->state, "revoked");
    size_t lines = 0;
    for (const std::string& line : log.err()) {
        // Skips unrelated error lines, so the count covers messages about the state file alone.
        if (line.find("Marrowby account state") == std::string::npos) continue;
        ++lines;
        EXPECT_NE(line.find(GameAccountBridge::STATE_FILE), std::string::npos) << line;
        EXPECT_NE(line.find("could not be written ("), std::string::npos) << line;
        // The message names the file and the reason but must not give away the device id.
        EXPECT_EQ(line.find(bridge->device_id), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 1u);
}

}  // namespace
