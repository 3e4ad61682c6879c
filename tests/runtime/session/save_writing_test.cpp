#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "game/game_account_bridge.hpp"
#include "game/save_writer.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"
#include "runtime/state/stand_ins.hpp"

using marrowby::MarrowbyPersistence;
using marrowby::MarrowbySaveWriter;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::SaveFolder;
using session_test::SessionProbe;

namespace {

constexpr double T0 = 1'700'000'000.0;

// The account bridge as the runtime sees it once the online boot has added it.
class RecordingBridge : public marrowby::GameAccountBridge {
public:
    std::vector<int64_t> uploads;  // generations handed over for the cloud
    int achievement_syncs = 0;
    Dictionary queue_cloud_save(Dictionary&& save) override {
        uploads.push_back(save.get("save_generation").as_int());
        return std::move(save);
    }
    void queue_achievement_sync(const Array&, const Dictionary&) override { ++achievement_syncs; }
};

// A folder mounted read-only: every step that would change it fails as the system would say.
const MarrowbyPersistence::FileOps& read_only_folder() {
    static const MarrowbyPersistence::FileOps ops = [] {
        MarrowbyPersistence::FileOps o = MarrowbyPersistence::FileOps::posix();
        o.open_for_write = [](const std::string&) { return errno = EROFS, -1; };
        o.rename = [](const std::string&, const std::string&) { return errno = EROFS, false; };
        o.remove = [](const std::string&) { return errno = EROFS, false; };
        return o;
    }();
    return ops;
}

// Writes of the one file named here fail, as on a full disk; the rest of the folder works.
std::string failing_file;
const MarrowbyPersistence::FileOps& folder_failing_one_file() {
    static const MarrowbyPersistence::FileOps ops = [] {
        MarrowbyPersistence::FileOps o = MarrowbyPersistence::FileOps::posix();
        o.open_for_write = [real = o.open_for_write](const std::string& path) {
            if (!failing_file.empty() && path.ends_with("/" + failing_file + ".tmp")) return errno = ENOSPC, -1;
            return real(path);
        };
        return o;
    }();
    return ops;
}

class SaveWriting : public ::testing::Test {
protected:
    SaveWriting() {
        rt.unix_time_source = [this] { return now; };
        tree.root()->add_child(bridge);
        rt.account_bridge = bridge;
    }
    ~SaveWriting() override { tree.root()->remove_child(bridge); }

    // As the frame would: hand the save over, then let the thread finish and report.
    void save() {
        rt.save_game();
        rt.wait_for_save_writer();
    }
    Dictionary main_file() const { return folder.read("marrowby_save.json"); }

    SaveFolder folder;
    double now = T0;
    SessionProbe rt;
    plume::SceneTree tree;
    std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
};

TEST_F(SaveWriting, TheFirstSaveStampsAndWritesNoBackup) {
    now = T0 + 0.4567;
    save();
    const Dictionary written = main_file();
    EXPECT_EQ(written.get("save_generation").as_int(), 1);
    EXPECT_EQ(written.get("last_saved_unix").as_int(), 1'700'000'000);
    EXPECT_EQ(written.get("last_saved_unix_ms").as_int(), 1'700'000'000'456);
    EXPECT_EQ(written.get("save_schema").as_int(), 5);
    EXPECT_FALSE(folder.exists("marrowby_save.backup.json"));
    EXPECT_FALSE(folder.exists("marrowby_save.backup.previous.json"));
}

TEST_F(SaveWriting, BackupsRollOnlyWhenTheBackupChanges) {
    folder.write("marrowby_save.json", Dictionary{{"credits", 1}, {"stats", Dictionary{{"runs", 1}}}});
    rt.save_data["credits"] = 10;
    save();
    rt.save_data["credits"] = 20;
    now += 1;
    save();
    EXPECT_EQ(main_file().get("credits").as_int(), 20);
    EXPECT_EQ(folder.read("marrowby_save.backup.json").get("credits").as_int(), 10);
    EXPECT_EQ(folder.read("marrowby_save.backup.previous.json").get("credits").as_int(), 1);

    // A main file that equals the backup leaves the older backup where it is.
    folder.write("marrowby_save.json", folder.text("marrowby_save.backup.json").value());
    save();
    EXPECT_EQ(folder.read("marrowby_save.backup.previous.json").get("credits").as_int(), 1);
}

TEST_F(SaveWriting, ABrokenMainFileIsReplacedWithoutEnteringTheBackups) {
    folder.write("marrowby_save.json", std::string("{\"credits\": 3"));
    folder.write("marrowby_save.json.tmp", Dictionary{{"credits", 4}});
    save();
    EXPECT_EQ(main_file().get("save_generation").as_int(), 1);
    EXPECT_FALSE(folder.exists("marrowby_save.backup.json"));
}

TEST_F(SaveWriting, OnlyAWrittenSaveGoesToTheCloudAndOnlyOnceTheWriterReports) {
    rt.save_game();
    EXPECT_TRUE(bridge->uploads.empty());  // handed over on the frame, not yet written
    rt.wait_for_save_writer();
    EXPECT_EQ(bridge->uploads, (std::vector<int64_t>{1}));

    // Before the online boot the bridge is not running: nothing is handed over.
    tree.root()->remove_child(bridge);
    save();
    tree.root()->add_child(bridge);
    EXPECT_EQ(bridge->uploads, (std::vector<int64_t>{1}));
    EXPECT_EQ(main_file().get("save_generation").as_int(), 2);
}

TEST_F(SaveWriting, AFailedWriteIsLoggedKeepsTheGoodFileAndIsRetriedByTheNextSave) {
    rt.save_data["credits"] = 10;
    save();
    const std::string good = folder.text("marrowby_save.json").value();

    rt.save_writer = std::make_shared<MarrowbySaveWriter>(read_only_folder());
    rt.save_data["credits"] = 35;
    plume::LogCapture log;
    save();
    ASSERT_EQ(log.err().size(), 1u);
    EXPECT_EQ(log.err()[0], "Marrowby could not write the save marrowby_save.json: Read-only file system");
    EXPECT_EQ(folder.text("marrowby_save.json").value(), good);
    EXPECT_EQ(bridge->uploads.size(), 1u);       // the failed save was not uploaded
    EXPECT_EQ(rt.number("save_generation"), 2);  // the stamps stay on the live record

    // Writable again: the next save carries everything, one generation further.
    rt.save_writer = std::make_shared<MarrowbySaveWriter>();
    save();
    EXPECT_EQ(main_file().get("credits").as_int(), 35);
    EXPECT_EQ(main_file().get("save_generation").as_int(), 3);
}

TEST_F(SaveWriting, AClockThatStepsBackNeverMakesTheNewestSaveLookOlder) {
    now = T0 + 3600;
    rt.save_data["credits"] = 900;
    save();
    // The clock is corrected an hour back; credits are spent and saved twice.
    now = T0;
    rt.save_data["credits"] = 100;
    save();
    save();
    EXPECT_EQ(main_file().get("last_saved_unix_ms").as_int(), (1'700'003'600 * 1000LL) + 2);
    EXPECT_EQ(main_file().get("last_saved_unix").as_int(), 1'700'003'600);

    // The next start takes the main file, not the backup stamped by the wrong clock.
    SessionProbe next;
    next.load_save();
    EXPECT_EQ(next.number("credits"), 100);
}

// The real bridge takes each written save as its cloud copy, byte for byte what the file holds,
// and the copy it gives up becomes the storage of the next snapshot; a copy someone still holds
// is left as it was.
TEST(SaveWritingToTheCloud, TheWrittenSaveIsTheCloudCopyAndTheOneItReplacesIsReused) {
    SaveFolder folder;
    SessionProbe rt;
    plume::SceneTree tree;
    const auto bridge = std::make_shared<marrowby::GameAccountBridge>();
    tree.root()->add_child(bridge);
    rt.account_bridge = bridge;
    const auto save = [&] {
        rt.save_game();
        rt.wait_for_save_writer();
        EXPECT_EQ(plume::json_write(bridge->pending_cloud_save), folder.text("marrowby_save.json").value_or(""));
    };

    rt.save_data["credits"] = 10;
    save();
    const void* first = bridge->pending_cloud_save.identity();
    rt.save_data["credits"] = 20;
    rt.save_data["owned_items"] = Array{"pistol", "taser"};
    save();
    const Dictionary held = bridge->pending_cloud_save;
    rt.save_data["credits"] = 30;
    save();
    EXPECT_EQ(bridge->pending_cloud_save.identity(), first);
    rt.save_data["credits"] = 40;
    save();
    EXPECT_NE(bridge->pending_cloud_save.identity(), held.identity());
    EXPECT_EQ(held.get("credits").as_int(), 20);
    EXPECT_TRUE(held.get("owned_items").arr().has("taser"));
    EXPECT_EQ(bridge->pending_cloud_save.get("credits").as_int(), 40);
    tree.root()->remove_child(bridge);
}

// ---- restores ----

class AccountRestore : public SaveWriting {
protected:
    void restore(const char* file, const char* label) { rt._restore_account_save(file, label); }
    std::string status() const { return bridge->cloud_status_text; }

    static Dictionary copy_with(int64_t credits, Array owned, int64_t generation, const char* graphics) {
        return Dictionary{{"credits", credits},
                          {"owned_items", owned},
                          {"save_generation", generation},
                          {"settings", Dictionary{{"graphics", graphics}}},
                          // Meets no achievement, so the restore itself is the last save.
                          {"stats", Dictionary{{"best_kills", 3}}}};
    }
};

TEST_F(AccountRestore, AMissingCopyIsReportedAndTouchesNothing) {
    restore("marrowby_save.cloud_conflict.json", "PRE-CLOUD COPY");
    EXPECT_EQ(status(), "PRE-CLOUD COPY // NO RECOVERY COPY FOUND");
    EXPECT_EQ(rt.sounds, (std::vector<std::string>{"hit@-16"}));
    EXPECT_FALSE(folder.exists("marrowby_save.recovery.json"));
    EXPECT_FALSE(folder.exists("marrowby_save.json"));
}

TEST_F(AccountRestore, AnOlderCopyBringsBackItsCreditsAndKeepsWhatWasEarned) {
    rt.save_data["credits"] = 5000;
    rt.save_data["owned_items"] = Array{"flashlight", "baton", "ballistic_vest", "taser", "shotgun"};
    rt.save_data["save_generation"] = 7;
    save();  // generation 8 on disk
    folder.write("marrowby_save.backup.previous.json",
                 copy_with(300, Array{"flashlight", "baton", "ballistic_vest"}, 3, "Low"));

    restore("marrowby_save.backup.previous.json", "OLDER LOCAL SAVE");
    EXPECT_EQ(status(), "OLDER LOCAL SAVE RESTORED // CURRENT COPY SAVED FOR UNDO");
    EXPECT_EQ(rt.sounds, (std::vector<std::string>{"levelup@-8"}));
    EXPECT_EQ(rt.number("credits"), 300);
    EXPECT_TRUE(rt.list("owned_items").has("shotgun"));
    EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "Low");
    EXPECT_EQ(rt.list("last_recovery_sources"), (Array{"older_local_save"}));
    EXPECT_EQ(rt.number("save_generation"), 9);  // one past the greater of the two
    EXPECT_EQ(rt.number("recovery_version"), 1);

    // Written at once: the restored save is the main file, the previous one is set aside for undo.
    EXPECT_EQ(main_file().get("credits").as_int(), 300);
    EXPECT_EQ(folder.read("marrowby_save.recovery.json").get("credits").as_int(), 5000);
    EXPECT_EQ(folder.read("marrowby_save.backup.json").get("credits").as_int(), 5000);
    EXPECT_EQ(bridge->uploads.back(), 9);
    EXPECT_GE(bridge->achievement_syncs, 1);
    // Newer than every copy it came from, by the loader's own rule.
    EXPECT_TRUE(rt._save_is_newer(rt.save_data, folder.read("marrowby_save.recovery.json")));
}

TEST_F(AccountRestore, UndoPressedTwiceReturnsToWhereThePlayerStood) {
    folder.write("marrowby_save.recovery.json", copy_with(111, Array(), 2, "Low"));
    rt.save_data["credits"] = 777;
    rt.save_data["settings"].as_dictionary()["graphics"] = "Medium";

    restore("marrowby_save.recovery.json", "PRE-RESTORE COPY");
    EXPECT_EQ(rt.number("credits"), 111);
    EXPECT_EQ(rt.list("last_recovery_sources"), (Array{"pre-restore_copy"}));
    restore("marrowby_save.recovery.json", "PRE-RESTORE COPY");
    EXPECT_EQ(rt.number("credits"), 777);
    EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "Medium");
}

TEST_F(AccountRestore, WriteFailuresAreReportedWithTheLabel) {
    folder.write("marrowby_save.backup.json", copy_with(42, Array(), 1, "Low"));
    rt.save_data["credits"] = 900;

    rt.save_writer = std::make_shared<MarrowbySaveWriter>(folder_failing_one_file());
    failing_file = "marrowby_save.recovery.json";
    restore("marrowby_save.backup.json", "PREVIOUS LOCAL SAVE");
    EXPECT_EQ(status(), "PREVIOUS LOCAL SAVE // UNDO COPY WRITE FAILED");
    EXPECT_EQ(rt.number("credits"), 900);

    failing_file = "marrowby_save.json";
    restore("marrowby_save.backup.json", "PREVIOUS LOCAL SAVE");
    failing_file.clear();
    EXPECT_EQ(status(), "PREVIOUS LOCAL SAVE // RESTORE WRITE FAILED");
    EXPECT_EQ(rt.sounds, (std::vector<std::string>{"hit@-16", "hit@-16"}));
    // The restored record stays live; the next save writes it.
    EXPECT_EQ(rt.number("credits"), 42);
    EXPECT_TRUE(bridge->uploads.empty());
}

}  // namespace
