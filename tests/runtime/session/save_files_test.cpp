#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "game/save_writer.hpp"
#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"
#include "plume/log.hpp"

using plume::Array;
using plume::Dictionary;
using session_test::SaveFolder;
using session_test::SessionProbe;

namespace {

struct LoadCase {
    const char* family;
    int64_t credits;
    // An item or achievement that only a copy other than the base held ("" for none).
    const char* kept_item;
    const char* kept_achievement;
    int64_t recovery_version;
    Array sources;  // empty: the repair stamp is not set
    // The main file as it stood before is now the backup (it was a readable record).
    bool rotated;
};

class SaveLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SaveLoading, NewestCompleteCopyIsTheBaseAndEarnedProgressIsKept) {
    const LoadCase& c = GetParam();
    SaveFolder folder;
    folder.copy_family(c.family);
    const std::string primary_before = folder.text("marrowby_save.json").value_or("");
    const std::string backup_before = folder.text("marrowby_save.backup.json").value_or("");

    SessionProbe rt;
    rt.load_save();

    EXPECT_EQ(rt.number("credits"), c.credits);
    if (*c.kept_item) {
        EXPECT_TRUE(rt.list("owned_items").has(c.kept_item));
    }
    if (*c.kept_achievement) {
        EXPECT_TRUE(rt.list("achievements_unlocked").has(c.kept_achievement));
    }
    EXPECT_EQ(rt.number("recovery_version"), c.recovery_version);
    EXPECT_EQ(rt.list("last_recovery_sources"), c.sources);
    EXPECT_TRUE(rt.save_data_schema_is_complete());

    // The repaired record is what the main file now holds.
    const Dictionary written = folder.read("marrowby_save.json");
    EXPECT_EQ(written.get("credits", -1).as_int(), c.credits);
    EXPECT_EQ(written.get("recovery_version", -1).as_int(), c.recovery_version);
    if (c.rotated) {
        EXPECT_EQ(rt._save_dictionary_fingerprint(folder.read("marrowby_save.backup.json")),
                  rt._save_dictionary_fingerprint(plume::json_parse_value(primary_before).as_dictionary()));
    } else {
        // A missing or broken main file is never taken into the backups.
        EXPECT_EQ(folder.text("marrowby_save.backup.json").value_or(""), backup_before);
        EXPECT_FALSE(folder.exists("marrowby_save.backup.previous.json"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, SaveLoading,
    ::testing::Values(
        LoadCase{"only_backup", 40, "", "", 0, {}, false}, LoadCase{"primary_corrupt", 70, "", "", 0, {}, false},
        LoadCase{"primary_tmp_only", 55, "", "", 0, {}, false},
        // Seconds-only against milliseconds of the same moment: the generation decides.
        LoadCase{"two_generations", 99, "", "", 0, {}, true}, LoadCase{"equal_stamps", 21, "", "", 0, {}, true},
        LoadCase{"irreversible_in_older", 10, "taser", "first_day", 1, Array{"primary", "older_local"}, true},
        LoadCase{"incomplete_newest", 30, "shotgun", "backup", 1, Array{"primary", "last_cloud"}, true}),
    [](const auto& info) { return std::string(info.param.family); });

TEST(SaveLoading, AFirstStartKeepsTheDefaultsAndWritesNothing) {
    SaveFolder folder;
    folder.copy_family("fresh");
    SessionProbe rt;
    rt.load_save();
    EXPECT_EQ(rt._save_dictionary_fingerprint(rt.save_data), rt._save_dictionary_fingerprint(rt.save_data_defaults));
    EXPECT_EQ(folder.file_count(), 0u);
}

TEST(SaveLoading, TheRepairStampNamesEveryCopyReadAndTheTime) {
    SaveFolder folder;
    folder.copy_family("incomplete_newest");
    SessionProbe rt;
    rt.unix_time_source = [] { return 1'800'000'000.75; };
    rt.load_save();
    EXPECT_EQ(rt.number("last_recovery_unix"), 1'800'000'000);
    // Loading stamps neither the save time nor the generation.
    EXPECT_EQ(rt.number("save_generation"), 6);
}

TEST(SaveLoading, AFailedRepairWriteIsReportedAndTheRecordStaysInMemory) {
    SaveFolder folder;
    folder.copy_family("only_backup");
    // No new file can be made, whoever runs the test.
    static const marrowby::MarrowbyPersistence::FileOps read_only = [] {
        marrowby::MarrowbyPersistence::FileOps o = marrowby::MarrowbyPersistence::FileOps::posix();
        o.open_for_write = [](const std::string&) {
            errno = EROFS;
            return -1;
        };
        return o;
    }();
    SessionProbe rt;
    rt.save_writer = std::make_shared<marrowby::MarrowbySaveWriter>(read_only);
    plume::LogCapture log;
    rt.load_save();
    EXPECT_TRUE(log.has_err("Marrowby could not commit the repaired local save."));
    EXPECT_EQ(rt.number("credits"), 40);
}

TEST(SaveCopies, CompletenessAndWhichIsNewer) {
    SessionProbe rt;
    const Dictionary full{{"loadout", Dictionary{{"left", "baton"}}},
                          {"settings", Dictionary{{"shake", true}}},
                          {"stats", Dictionary{{"runs", 1}}}};
    EXPECT_TRUE(rt._save_snapshot_is_complete(full));
    for (const char* key : {"loadout", "settings", "stats"}) {
        Dictionary emptied = full.duplicate(true);
        emptied[key] = Dictionary();
        EXPECT_FALSE(rt._save_snapshot_is_complete(emptied)) << key;
        emptied[key] = "text";
        EXPECT_FALSE(rt._save_snapshot_is_complete(emptied)) << key;
    }

    struct Newer {
        Dictionary a, b;
        bool a_newer;
    };
    const Newer cases[] = {
        // Time first, even against a higher generation.
        {{{"last_saved_unix_ms", 2000}, {"save_generation", 1}},
         {{"last_saved_unix_ms", 1999}, {"save_generation", 9}},
         true},
        // Seconds count as milliseconds times 1000; negative seconds as 0.
        {{{"last_saved_unix", 2}}, {{"last_saved_unix_ms", 2000}}, false},
        {{{"last_saved_unix", 2}, {"save_generation", 3}},
         {{"last_saved_unix_ms", 2000}, {"save_generation", 2}},
         true},
        {{{"last_saved_unix", -5}, {"save_generation", 1}}, Dictionary(), true},
        // Then the generation and the recovery version, negative values as 0.
        {{{"save_generation", -4}}, Dictionary(), false},
        {{{"recovery_version", 1}}, {{"save_generation", 0}}, true},
        // Equal in all three: not newer. JSON reals compare like integers.
        {{{"last_saved_unix_ms", 5000.0}, {"save_generation", 2.0}},
         {{"last_saved_unix_ms", 5000}, {"save_generation", 2}},
         false},
    };
    for (const Newer& c : cases) {
        EXPECT_EQ(rt._save_is_newer(c.a, c.b), c.a_newer) << plume::json_write(plume::Variant(c.a));
        if (c.a_newer) {
            EXPECT_FALSE(rt._save_is_newer(c.b, c.a));
        }
    }
}

}  // namespace
