// The kit's cloud save against the real local service: two devices (two user data folders) and
// one account approved by the operator.
#include <gtest/gtest.h>

#include "kit/cloud_fixture.hpp"
#include "kit/file_bundle.hpp"
#include "kit/kit_common.hpp"
#include "plume/json.hpp"
#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using corvane::CloudSaveCatalog;
using plume::Dictionary;

namespace {

const std::string PROFILE = "user://kit_test_profile.json";

class KitCloudSaveService : public LocalServiceSuite, public CloudClientsTest {
protected:
    // The device's account client, paired to `username` through the operator's approval.
    std::shared_ptr<corvane::CorvaneBrowserAccountClient> pair(const CloudDevice& device, const std::string& username) {
        auto client = account_on(device, service_->client_settings());
        client->configure(options());
        tree_->step(0.0);
        EXPECT_EQ(client->begin_pairing(), corvane::RESULT_OK);
        EXPECT_TRUE(settle([&] { return !client->pair_code.empty() && !client->request_in_flight(); }));
        EXPECT_EQ(admin("/_local/pair/approve", rec({{"pair_code", client->pair_code}, {"username", username}})).status,
                  200);
        clock_->advance_ms(2000);
        EXPECT_TRUE(settle([&] { return client->is_linked(); }));
        return client;
    }
    std::vector<std::pair<int64_t, std::string>> statuses_;
    void record_statuses() {
        cloud()->connect("status_changed", [this](const plume::Array& args) {
            statuses_.emplace_back(clock_->monotonic_ms(), args.get(0, "").as_text());
        });
    }
    int64_t first_backup_from(int64_t since) const {
        for (const auto& [at, text] : statuses_)
            if (at >= since && text == "Cloud save: backing up") return at;
        return -1;
    }
    plume::LogCapture log_;
};

TEST_F(KitCloudSaveService, TwoDevicesDebounceConflictUnreadableFilesAndA409Owner) {
    CloudDevice a("kit-cloud-device-a");
    auto account_a = pair(a, "cloudguard");
    ASSERT_NE(cloud(), nullptr);
    record_statuses();
    ASSERT_TRUE(settle([&] { return cloud()->initialized() && !cloud()->busy(); }));
    EXPECT_EQ(cloud()->get_status(), "Cloud save: ready") << "a guest device without files takes the owner";
    EXPECT_EQ(cloud()->device_owner(), cloud()->owner());
    const std::string owner = cloud()->owner();
    const std::string token = account_a->access_token;

    // Debounce: changes at 0, 2000 and 4000 ms go up at the first scan from 7000 ms on.
    tick();
    const int64_t t0 = clock_->monotonic_ms();
    a.write("kit_test_profile.json", "{\"level\": 1}");
    tick(0);
    for (int64_t at = 1000; at <= 8000; at += 1000) {
        if (at == 2000) a.write("kit_test_profile.json", "{\"level\": 2}");
        if (at == 4000) a.write("kit_test_settings.cfg", "[audio]\nvolume = 0.5\n");
        tick();
    }
    EXPECT_EQ(first_backup_from(t0), t0 + 7000);
    EXPECT_EQ(cloud()->get_status(), "Cloud save: backed up");
    EXPECT_EQ(cloud()->revision(), 1);

    // Changes at every scan go up 15000 ms after the first change.
    const int64_t t1 = clock_->monotonic_ms() + 1000;
    for (int i = 1; i <= 16; ++i) {
        a.write("kit_test_profile.json", "{\"level\": " + std::to_string(10 + i) + "}");
        tick();
    }
    EXPECT_EQ(first_backup_from(t1), t1 + 15000);
    EXPECT_EQ(cloud()->revision(), 2);
    const Dictionary account_state =
        plume::json_parse_value(plume::read_text_file(cloud()->account_state_file(owner)).value_or("{}"))
            .as_dictionary();
    EXPECT_EQ(account_state.get_int("revision"), 2);
    EXPECT_EQ(account_state.get_string("synced_hash"), cloud()->synced_hash());

    // An unreadable device file blocks uploads and keeps the last backup.
    a.write("kit_test_settings.cfg", "[main]\nnode = Object(Node)\n");
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_EQ(cloud()->get_status(), "Device save could not be read · last cloud backup kept");
    EXPECT_EQ(cloud()->revision(), 2);
    a.write("kit_test_settings.cfg", "[audio]\nvolume = 0.75\n");

    // Another device stores a copy that fails the bundle check: A's upload gets a 409 with it and
    // the next scan downloads.
    Dictionary foreign = corvane::make_bundle("another-game", Dictionary());
    const auto stored = calls_->post(
        "/api/games/save/upload",
        rec({{"game_key", CloudSaveCatalog::TEST_GAME_KEY}, {"known_revision", int64_t(2)}, {"save", foreign}}), token);
    ASSERT_EQ(stored.status, 200) << stored.body;
    const size_t before = statuses_.size();
    for (int i = 0; i < 4 && cloud()->initialized(); ++i) tick();
    EXPECT_FALSE(cloud()->initialized());
    EXPECT_EQ(cloud()->choice(), "");
    EXPECT_EQ(cloud()->retry_at_ms(), 0) << "a 409 with an unreadable copy clears the wait";
    tick();
    ASSERT_GT(statuses_.size(), before);
    EXPECT_EQ(cloud()->get_status(), "Cloud copy could not be read · device save kept");

    // A's good bundle goes up again (over the foreign copy) for device B to find.
    ASSERT_EQ(calls_
                  ->post("/api/games/save/upload",
                         rec({{"game_key", CloudSaveCatalog::TEST_GAME_KEY},
                              {"known_revision", int64_t(3)},
                              {"save",
                               [&] {
                                   Dictionary files;
                                   files.set(PROFILE, "{\"level\": 99}");
                                   return corvane::make_bundle(CloudSaveCatalog::TEST_GAME_KEY, files);
                               }()}}),
                         token)
                  .status,
              200);

    // Device B: a guest without files, the same account: the choice is "conflict" with A's copy.
    CloudDevice b("kit-cloud-device-b");
    pair(b, "cloudguard");
    ASSERT_NE(cloud(), nullptr);
    ASSERT_TRUE(settle([&] { return !cloud()->choice().empty() && !cloud()->busy(); }));
    EXPECT_EQ(cloud()->owner(), owner);
    EXPECT_EQ(cloud()->device_owner(), "guest");
    EXPECT_EQ(cloud()->choice(), "conflict");
    EXPECT_EQ(cloud()->get_status(), "Cloud save: choose which progress to keep");
    EXPECT_EQ(cloud()->remote().get("files").as_dictionary().get_string(PROFILE), "{\"level\": 99}");
    EXPECT_FALSE(plume::file_exists(b.dir().file("kit_test_profile.json"))) << "the restore is the dialog's";

    // Device C names the same account under another environment key: it counts as another
    // account, play pauses and the cloud copy leads to "switch_cloud".
    CloudDevice c("kit-cloud-device-c");
    c.write("corvane-cloud-cache/corvane-kit-test/owner.json",
            "{\"owner\": \"" + owner + "\", \"environment\": \"0123456789abcdef\", \"schema_version\": 1}");
    pair(c, "cloudguard");
    ASSERT_TRUE(settle([&] { return !cloud()->choice().empty() && !cloud()->busy(); }));
    EXPECT_EQ(cloud()->device_owner(), "other_environment_" + owner);
    EXPECT_EQ(cloud()->choice(), "switch_cloud");
    EXPECT_TRUE(cloud()->ownership_pause());
    EXPECT_TRUE(cloud()->dialog_requested());
}

}  // namespace
