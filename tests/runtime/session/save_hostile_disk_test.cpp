// The save family on a damaged user folder, through the real loader and writer on real files: a
// start, then one save. Reads that fail as another user's file would are made to fail in the file
// steps, so the cases hold whoever runs the tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/persistence.hpp"
#include "game/save_writer.hpp"
#include "plume/log.hpp"
#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"

using marrowby::MarrowbyPersistence;
using marrowby::MarrowbySaveWriter;
using plume::Array;
using plume::Dictionary;
using session_test::SaveFolder;
using session_test::SessionProbe;
namespace fs = std::filesystem;

namespace {

const std::string MAIN = "marrowby_save.json";
const std::string BACKUP = "marrowby_save.backup.json";

// File names whose next read fails with "Permission denied".
std::set<std::string> unreadable;

const MarrowbyPersistence::FileOps& ops_with_unreadable_files() {
    static const MarrowbyPersistence::FileOps ops = [] {
        MarrowbyPersistence::FileOps o = MarrowbyPersistence::FileOps::posix();
        o.read = [real = o.read](const std::string& path, size_t limit) {
            // Once: the file that fails is moved aside, and a new one under its name reads.
            if (!unreadable.erase(fs::path(path).filename().string())) return real(path, limit);
            MarrowbyPersistence::Text failed;
            failed.status = MarrowbyPersistence::Text::Status::Failed;
            failed.error = EACCES;
            return failed;
        };
        return o;
    }();
    return ops;
}

// A complete copy, told apart by its credits and generation.
Dictionary copy_of(int64_t credits, int64_t generation) {
    return {{"save_schema", 5},
            {"credits", credits},
            {"save_generation", generation},
            {"last_saved_unix", 1'700'000'000 + generation},
            {"loadout", Dictionary{{"left", "flashlight"}, {"right", "baton"}, {"special", "ballistic_vest"}}},
            {"settings", Dictionary{{"graphics", "High"}}},
            {"stats", Dictionary{{"runs", generation}}}};
}

std::string json_text(const Dictionary& d) { return plume::json_write(plume::Variant(d)); }

struct Stamp {
    int64_t credits, generation;
};

// Whether some file anywhere in the folder (set-aside folders too) holds the copy.
bool on_disk(const SaveFolder& folder, Stamp s) {
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        const plume::Variant v = plume::json_parse_value(text);
        if (!v.is_dictionary()) continue;
        const Dictionary d = v.as_dictionary();
        if (d.get("credits", -1).as_int() == s.credits && d.get("save_generation", -1).as_int() == s.generation)
            return true;
    }
    return false;
}

struct DiskCase {
    const char* name;
    std::function<void(const SaveFolder&)> arrange;
    std::set<std::string> unreadable;
    int64_t loaded_credits;
    std::vector<Stamp> kept;
    // The reason in the one log line each refused file gets; empty: nothing is refused.
    std::vector<std::string> refused;
    std::function<void(const SaveFolder&)> also = nullptr;
};

void main_and_backup(const SaveFolder& f, const std::string& main_text) {
    f.write(MAIN, main_text);
    f.write(BACKUP, copy_of(2222, 9));
}

void a_folder_with_a_file(const SaveFolder& f, const std::string& name) {
    fs::create_directories(f.file(name));
    f.write(name + "/notes.txt", std::string("mine"));
}

void folder_kept(const SaveFolder& f, const std::string& name) {
    EXPECT_EQ(f.text(name + "/notes.txt").value_or(""), "mine") << name;
}

const std::string GOOD_MAIN = json_text(copy_of(1111, 10));
const std::string PERMISSION = "Permission denied";
const std::string NOT_A_FILE = "it is not a regular file";

const DiskCase CASES[] = {
    // A copy that cannot be read is kept under a name of its own, not counted as no copy.
    {"unreadable_main",
     [](const SaveFolder& f) { main_and_backup(f, GOOD_MAIN); },
     {MAIN},
     2222,
     {{1111, 10}, {2222, 9}},
     {PERMISSION}},
    {"unreadable_backup",
     [](const SaveFolder& f) { main_and_backup(f, GOOD_MAIN); },
     {BACKUP},
     1111,
     {{1111, 10}, {2222, 9}},
     {PERMISSION}},
    // A folder where a side file goes is moved aside whole, and saving goes on.
    {"folder_at_replace_old",
     [](const SaveFolder& f) {
         f.write(MAIN, GOOD_MAIN);
         a_folder_with_a_file(f, MAIN + ".replace-old");
     },
     {},
     1111,
     {{1111, 10}},
     {NOT_A_FILE},
     [](const SaveFolder& f) { folder_kept(f, MAIN + ".replace-old.set-aside"); }},
    {"folder_at_tmp",
     [](const SaveFolder& f) {
         f.write(MAIN, GOOD_MAIN);
         a_folder_with_a_file(f, MAIN + ".tmp");
     },
     {},
     1111,
     {{1111, 10}},
     {NOT_A_FILE},
     [](const SaveFolder& f) { folder_kept(f, MAIN + ".tmp.set-aside"); }},
    // The main name held by a folder: it goes to a name of its own, never into a side path.
    {"folder_at_main",
     [](const SaveFolder& f) {
         a_folder_with_a_file(f, MAIN);
         f.write(BACKUP, copy_of(2222, 9));
     },
     {},
     2222,
     {{2222, 9}},
     {NOT_A_FILE},
     [](const SaveFolder& f) {
         folder_kept(f, MAIN + ".set-aside");
         EXPECT_FALSE(f.exists(MAIN + ".replace-old/notes.txt"));
     }},
    {"too_large",
     [](const SaveFolder& f) {
         Dictionary big = copy_of(1111, 10);
         big["extra"] = std::string(MarrowbyPersistence::MAX_FILE_BYTES, 'x');
         main_and_backup(f, json_text(big));
     },
     {},
     2222,
     {{2222, 9}},
     {"it is larger than 8 MB"},
     [](const SaveFolder& f) { EXPECT_TRUE(f.exists(MAIN + ".set-aside")); }},
    {"too_many_values",
     [](const SaveFolder& f) {
         Dictionary many = copy_of(1111, 10);
         Array zeros;
         zeros.resize(MarrowbyPersistence::MAX_VALUES + 1);
         for (auto& z : zeros) z = 0;
         many["extra"] = zeros;
         main_and_backup(f, json_text(many));
     },
     {},
     2222,
     {{2222, 9}},
     {"it holds more than 200000 values"},
     [](const SaveFolder& f) { EXPECT_TRUE(f.exists(MAIN + ".set-aside")); }},
    // What already worked: a broken main is no copy, and the best readable one wins.
    {"empty_main", [](const SaveFolder& f) { main_and_backup(f, ""); }, {}, 2222, {{2222, 9}}, {}},
    {"truncated_main",
     [](const SaveFolder& f) { main_and_backup(f, GOOD_MAIN.substr(0, GOOD_MAIN.size() / 2)); },
     {},
     2222,
     {{2222, 9}},
     {}},
    {"not_json", [](const SaveFolder& f) { main_and_backup(f, "hello"); }, {}, 2222, {{2222, 9}}, {}},
    {"wrong_kinds", [](const SaveFolder& f) { main_and_backup(f, "[1, 2]"); }, {}, 2222, {{2222, 9}}, {}},
    {"symlink_main",
     [](const SaveFolder& f) {
         fs::create_directories(f.file("elsewhere"));
         f.write("elsewhere/real.json", GOOD_MAIN);
         fs::create_symlink(f.file("elsewhere/real.json"), f.file(MAIN));
         f.write(BACKUP, copy_of(2222, 9));
     },
     {},
     1111,
     {{1111, 10}, {2222, 9}},
     {},
     [](const SaveFolder& f) { EXPECT_EQ(f.text("elsewhere/real.json").value_or(""), GOOD_MAIN); }},
    {"every_copy_corrupt",
     [](const SaveFolder& f) {
         f.write(MAIN, std::string("{"));
         f.write(BACKUP, std::string("[]"));
         f.write("marrowby_save.backup.previous.json", std::string("{\"credits\":"));
     },
     {},
     0,
     {},
     {}},
    {"good_tmp_beside_bad_main",
     [](const SaveFolder& f) {
         main_and_backup(f, "{broken");
         f.write(MAIN + ".tmp", copy_of(3333, 11));
     },
     {},
     3333,
     {{3333, 11}, {2222, 9}},
     {}},
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class HostileDisk : public ::testing::TestWithParam<DiskCase> {
protected:
    void TearDown() override { unreadable.clear(); }
};

TEST_P(HostileDisk, GoodCopiesStayTheNewestReadableLoadsAndTheSaveLands) {
    const DiskCase& c = GetParam();
    SaveFolder folder;
    c.arrange(folder);
    unreadable = c.unreadable;

    plume::LogCapture log;
    SessionProbe rt;
    rt.save_writer = std::make_shared<MarrowbySaveWriter>(ops_with_unreadable_files());
    rt.load_save();
    EXPECT_EQ(rt.number("credits"), c.loaded_credits);
    rt.save_game();
    rt.wait_for_save_writer();

    // The save reached the main file.
    const Dictionary main_file = folder.read(MAIN);
    EXPECT_EQ(main_file.get("credits", -1).as_int(), c.loaded_credits);
    EXPECT_EQ(main_file.get("save_generation", -1).as_int(), rt.number("save_generation"));
    EXPECT_FALSE(folder.exists(MAIN + ".tmp") && fs::is_regular_file(folder.file(MAIN + ".tmp")));

    for (const Stamp& s : c.kept) EXPECT_TRUE(on_disk(folder, s)) << s.credits << " at generation " << s.generation;

    // One line for each refused file, naming it and why; no write failed.
    std::vector<std::string> lines;
    for (const std::string& line : log.err())
        if (line.rfind("Marrowby set the save file", 0) == 0 || line.rfind("Marrowby could not", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), c.refused.size()) << ::testing::PrintToString(log.err());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(folder.path()), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(c.refused[i]), std::string::npos) << lines[i];
    }

    // Nothing refused was taken into the backups.
    for (const char* backup : {"marrowby_save.backup.json", "marrowby_save.backup.previous.json"}) {
        if (folder.exists(backup)) {
            EXPECT_LT(fs::file_size(folder.file(backup)), 100'000u) << backup;
        }
    }
    if (c.also) c.also(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDisk, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileDisk, TextThatIsNotUtf8IsCleanedOnReadAndWrittenClean) {
    SaveFolder folder;
    Dictionary bad = copy_of(1111, 10);
    bad["settings"] = Dictionary{{"graphics", "Hi\xffgh"}};
    bad["achievements_unlocked"] = Array{"first\xc3", "ok"};
    folder.write(MAIN, bad);
    SessionProbe rt;
    rt.load_save();
    EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "Hi\xEF\xBF\xBDgh");
    EXPECT_EQ(rt.list("achievements_unlocked"), (Array{"first\xEF\xBF\xBD", "ok"}));
    rt.save_game();
    rt.wait_for_save_writer();
    for (const std::string& name : {MAIN, BACKUP}) {
        const std::string text = folder.text(name).value_or("");
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(MarrowbyPersistence::clean_utf8(text), text) << name;
    }
}

// Starts that change nothing write nothing: every rolling backup stands for a real earlier state.
TEST(HostileDisk, TwoIdleStartsLeaveEveryFileByteForByte) {
    SaveFolder folder;
    {
        SessionProbe play;
        play.load_save();
        // As the start does next, so the saves hold every officer record a start would add.
        play.ensure_all_officer_loadouts();
        play.ensure_all_officer_training();
        play.ensure_officer_class_slots();
        play.save_data["achievements_unlocked"] = Array{"first_day"};
        for (int64_t credits : {3333, 2222, 1111}) {
            play.save_data["credits"] = credits;
            play.save_game();
            play.wait_for_save_writer();
        }
    }
    auto snapshot = [&folder] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            files.emplace_back(entry.path().filename().string(),
                               folder.text(entry.path().filename().string()).value_or(""));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    ASSERT_GE(before.size(), 3u);
    for (int boot = 0; boot < 2; ++boot) {
        SessionProbe idle;
        idle.load_save();
        EXPECT_EQ(idle.number("credits"), 1111);
        idle.wait_for_save_writer();
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(folder.read("marrowby_save.backup.json").get("credits").as_int(), 2222);
    EXPECT_EQ(folder.read("marrowby_save.backup.previous.json").get("credits").as_int(), 3333);
}

// A write killed between its steps leaves the newest copy only beside the main path: the start
// loads it from there and puts it back in the main file, not waiting for the next save.
TEST(HostileDisk, AStartPutsTheMainCopyBackFromItsSideFile) {
    for (const std::string side : {".replace-old", ".tmp"}) {
        SaveFolder folder;
        {
            // Whole records, as the game writes them: a start that merges them changes nothing.
            SessionProbe play;
            play.load_save();
            play.ensure_all_officer_loadouts();
            play.ensure_all_officer_training();
            play.ensure_officer_class_slots();
            play.save_data["achievements_unlocked"] = Array{"first_day"};
            for (int64_t credits : {2222, 3333}) {
                play.save_data["credits"] = credits;
                play.save_game();
                play.wait_for_save_writer();
            }
        }
        fs::rename(folder.file(MAIN), folder.file(MAIN + side));
        SessionProbe start;
        start.load_save();
        start.wait_for_save_writer();
        EXPECT_EQ(start.number("credits"), 3333) << side;
        EXPECT_EQ(folder.read(MAIN).get("credits", -1).as_int(), 3333) << side;
    }
}

}  // namespace
