/*
 * Checks how a save dictionary is written, read back and recovered, first on a real temporary
 * folder and then on an in-memory disk that can fail, stop or lose power at a chosen operation. A
 * write goes through a .tmp side file and keeps the previous copy as .replace-old; read_dictionary
 * may fall back to those two, while read_dictionary_exact looks at the main name alone. The fault
 * tests first count the operations of one undisturbed write, then repeat the write once for each
 * operation number with the fault placed there. Whatever happens, a reader must find the old
 * record or the new one.
 */
#include "game/persistence.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "plume/json.hpp"
#include "plume/os.hpp"
#include "support/temp_dir.hpp"

namespace marrowby {
namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using P = MarrowbyPersistence;

// ---------------------------------------------------------------------------------------------
// On the real filesystem.

class PersistenceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        path_ = (dir_ / "marrowby_save.json").string();
    }

    // Binary mode keeps the bytes exactly as given, and opening for output empties a file that
    // already exists. The temporary stream is closed at the end of the statement, so the text is
    // on disk before the next call reads it.
    void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string text_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared first because the two paths are derived from it in SetUp. Each test gets its own
    // fixture object and therefore its own folder.
    testing::TempDir folder_{"marrowby-persistence"};
    fs::path dir_;
    std::string path_;
};

TEST_F(PersistenceFolder, FirstWriteKeepsNoOldCopySecondKeepsTheFirst) {
    const Dictionary first{{"credits", 10}, {"name", "first"}};
    const Dictionary second{{"credits", 20}, {"name", "second"}};

    ASSERT_TRUE(P::write_dictionary(path_, first));
    EXPECT_FALSE(fs::exists(path_ + ".replace-old"));
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_EQ(P::read_dictionary_exact(path_), first);

    ASSERT_TRUE(P::write_dictionary(path_, second));
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_EQ(P::read_dictionary_exact(path_), second);
    // The old copy is one generation deep: after the second write it holds the first record.
    EXPECT_EQ(P::read_dictionary_exact(path_ + ".replace-old"), first);
    // Compact text from the platform writer.
    EXPECT_EQ(text_of(path_), plume::json_write(Variant(second)));
}

TEST_F(PersistenceFolder, WrittenRecordReadsBackAsNewRecordWithNumbersAsReals) {
    Dictionary nested{{"ids", Array{"a", "b"}}};
    const Dictionary data{{"n", 3}, {"nested", nested}};
    ASSERT_TRUE(P::write_dictionary(path_, data));
    Dictionary back = P::read_dictionary(path_);
    // The integer 3 comes back as the real 3.0, yet the dictionaries still compare equal, so
    // equality alone would not show the change of type.
    EXPECT_TRUE(back.get("n").is_float());
    EXPECT_EQ(back, data);
    // Changing the nested dictionary that was read back must not reach the one that was written,
    // which shows that the two share no storage.
    back["nested"].as_dictionary().set("ids", "changed");
    EXPECT_EQ(nested.get("ids"), Variant(Array{"a", "b"}));

    ASSERT_TRUE(P::write_dictionary(path_, Dictionary()));
    EXPECT_TRUE(P::read_dictionary(path_).empty());
    // An empty result is also what a missing file gives, so the file's existence is checked
    // separately to prove that the empty record was written.
    EXPECT_TRUE(fs::exists(path_));
}

TEST_F(PersistenceFolder, ReadOrderAndWhatCountsAsReadable) {
    const std::string tmp = path_ + ".tmp", old = path_ + ".replace-old";
    put(tmp, R"({"from":"tmp"})");
    put(old, R"({"from":"old"})");

    // A readable current copy wins over a newer leftover .tmp.
    put(path_, R"({"from":"main"})");
    EXPECT_EQ(P::read_dictionary(path_).get("from"), Variant("main"));

    // Unreadable main text of every kind falls through to .tmp, then to .replace-old.
    for (const char* broken : {"{\"from\":", "", "[1,2]", "42", "\"text\"", "null", "{\"a\":1} trailing"}) {
        SCOPED_TRACE(broken);
        put(path_, broken);
        put(tmp, R"({"from":"tmp"})");
        EXPECT_EQ(P::read_dictionary(path_).get("from"), Variant("tmp"));
        EXPECT_TRUE(P::read_dictionary_exact(path_).empty());
        // An empty array is well-formed JSON but not a dictionary, so it counts as unreadable and
        // the reader goes on to .replace-old.
        put(tmp, "[]");
        EXPECT_EQ(P::read_dictionary(path_).get("from"), Variant("old"));
    }

    // Side files are the exact reader's business never.
    fs::remove(path_);
    EXPECT_TRUE(P::read_dictionary_exact(path_).empty());
    put(tmp, R"({"from":"tmp"})");
    EXPECT_TRUE(P::read_dictionary_exact(path_).empty());
    fs::remove(tmp);
    EXPECT_TRUE(P::read_dictionary_exact(path_).empty());
    EXPECT_EQ(P::read_dictionary(path_).get("from"), Variant("old"));
    fs::remove(old);
    EXPECT_TRUE(P::read_dictionary(path_).empty());
}

TEST_F(PersistenceFolder, StaleSideFilesAreReplacedAndAMissingFolderFails) {
    put(path_ + ".tmp", "garbage");
    put(path_ + ".replace-old", R"({"stale":true})");
    ASSERT_TRUE(P::write_dictionary(path_, {{"v", 1}}));
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    // The stale rollback copy went, and there was no current copy to take its place.
    EXPECT_FALSE(fs::exists(path_ + ".replace-old"));

    // The parent folder does not exist. The write has to report failure and must not create the
    // folder on the way.
    const std::string nowhere = (dir_ / "missing" / "save.json").string();
    EXPECT_FALSE(P::write_dictionary(nowhere, {{"v", 1}}));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PersistenceFolder, UserDataNamesAreFilesInTheUserDataFolder) {
    // This setting and the working folder changed further down belong to the whole process, so
    // both are put back before the test ends. The checks in between are EXPECTs, which let a
    // failed check still reach those lines.
    plume::set_user_data_dir(dir_.string());
    const Dictionary first{{"v", 1}}, second{{"v", 2}};
    const std::string name = "user://marrowby_save.json";
    EXPECT_TRUE(P::write_dictionary(name, first));
    EXPECT_TRUE(P::write_dictionary(name, second));
    EXPECT_EQ(P::read_dictionary_exact(path_), second);
    EXPECT_EQ(P::read_dictionary_exact(path_ + ".replace-old"), first);
    EXPECT_EQ(P::read_dictionary_exact(name), second);

    fs::remove(path_);
    put(path_ + ".tmp", R"({"v":3})");
    EXPECT_EQ(P::read_dictionary(name).get("v"), Variant(3.0));
    EXPECT_TRUE(P::read_dictionary_exact(name).empty());

    // No name, or a resource name that leaves the resources folder, is no file at all: nothing is
    // read from or written to the working folder in its place.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    // With an empty name, adding the side-file suffix would give just ".tmp" in the working
    // folder. The planted file shows that such a name is neither read nor overwritten.
    put(".tmp", R"({"v":4})");
    EXPECT_TRUE(P::read_dictionary("").empty());
    EXPECT_FALSE(P::write_dictionary("", first));
    EXPECT_FALSE(P::write_dictionary("res://../../escape.json", first));
    EXPECT_EQ(text_of(".tmp"), R"({"v":4})");
    fs::current_path(cwd);
    plume::set_user_data_dir("");
}

TEST_F(PersistenceFolder, WhatCannotServeAsACopyIsSetAsideWholeNeverRemovedOrReplaced) {
    const std::string tmp = path_ + ".tmp", old = path_ + ".replace-old";
    // Folders with a file inside stand where the side files belong. They cannot be used as copies,
    // and their contents must still be there after the write.
    for (const std::string& side : {tmp, old}) {
        fs::create_directories(side);
        put(side + "/inside", "kept");
    }
    P::SetAsideList list;
    ASSERT_TRUE(P::write_dictionary(path_, {{"v", 1}}, &list));
    // ASSERT rather than EXPECT, because the entries are indexed below. The .tmp entry comes first
    // in the list.
    ASSERT_EQ(list.size(), 2u);
    for (const std::string& side : {tmp, old}) EXPECT_EQ(text_of(side + ".set-aside/inside"), "kept");
    EXPECT_EQ(list[0].path, tmp);
    EXPECT_EQ(list[0].kept_as, tmp + ".set-aside");
    EXPECT_EQ(list[0].reason, "it is not a regular file");

    // The main name held by a folder: a name of its own beside the first, never the rollback copy.
    fs::remove(path_);
    fs::create_directories(path_);
    put(path_ + "/inside", "mine");
    // The plain .set-aside name is already taken, so the folder has to move to .set-aside-2 and
    // leave this file untouched.
    put(path_ + ".set-aside", "taken");
    list.clear();
    ASSERT_TRUE(P::write_dictionary(path_, {{"v", 2}}, &list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kept_as, path_ + ".set-aside-2");
    EXPECT_EQ(text_of(path_ + ".set-aside-2/inside"), "mine");
    EXPECT_EQ(text_of(path_ + ".set-aside"), "taken");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(P::read_dictionary_exact(path_), (Dictionary{{"v", 2}}));

    // Too large to read: refused unread and moved out of the way of the next write.
    put(path_, "{\"pad\":\"" + std::string(P::MAX_FILE_BYTES, 'x') + "\"}");
    list.clear();
    EXPECT_TRUE(P::read_dictionary_exact(path_, &list).empty());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].reason, "it is larger than 8 MB");
    EXPECT_GT(fs::file_size(list[0].kept_as), P::MAX_FILE_BYTES);
    EXPECT_FALSE(fs::exists(path_));
}

TEST(Utf8Cleaning, EachBadSequenceBecomesOneReplacementCharacter) {
    const std::string R = "\xEF\xBF\xBD";
    // A sequence cut short gives one replacement for the whole valid beginning: E2 82 becomes a
    // single mark. Bytes that can never start a valid sequence together are replaced one by one,
    // so ED A0 80 becomes three. The last input is split into two literals because a hex escape
    // would otherwise take in the A that follows.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"Hi\xFFgh", "Hi" + R + "gh"},
        {"\xC0\xAF", R + R},                  // overlong lead, then a lone continuation
        {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},          // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\xE2\x82", R},                      // cut short at the end: one bad sequence
        {"\xE2\x82x", R + "x"},
        {"\xF0\x9F\x98"
         "A",
         R + "A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(P::clean_utf8(in), out) << ::testing::PrintToString(in);
}

// ---------------------------------------------------------------------------------------------
// A filesystem in memory that knows what is durable: file data only after a sync of the file,
// folder entries only after a sync of the folder. Until then a power cut may have kept any prefix
// of the entry changes (a journal commits them in order) and none of the unsynced data.

class FakeDisk {
public:
    // data is what a running process sees, and durable is what the last sync of the file secured.
    // Names point to shared nodes, so a rename moves the entry without touching either text.
    struct Inode {
        std::string data;
        std::string durable;
    };
    using Names = std::map<std::string, std::shared_ptr<Inode>>;
    enum class Fault { None, Fail, Stop };

    // Operation number `at` (0-based) fails without effect, or stops the process: it and every
    // later operation do nothing.
    void inject(Fault fault, int at) {
        fault_ = fault;
        fault_at_ = at;
        calls_ = 0;
        stopped_ = false;
    }
    int calls() const { return calls_; }

    // The functions capture this object by address, so the disk has to outlive them, and a copy of
    // the disk needs a set of its own. Nearly every function passes through step(), which is what
    // gives operations their numbers.
    MarrowbyPersistence::FileOps ops() {
        MarrowbyPersistence::FileOps o;
        o.entry = [this](const std::string& p) {
            return step() && names_.count(p) > 0 ? P::Entry::File : P::Entry::Missing;
        };
        o.remove = [this](const std::string& p) {
            // step() is evaluated first, so removing an absent name still counts as an operation.
            // A removal that finds nothing returns false and logs nothing.
            if (!step() || !names_.erase(p)) return false;
            log_.push_back({Change::Unlink, p, {}, nullptr});
            return true;
        };
        o.open_for_write = [this](const std::string& p) {
            if (!step()) return -1;
            auto it = names_.find(p);
            std::shared_ptr<Inode> node;
            if (it != names_.end()) {
                // Reopening an existing name reuses its node and logs no change, since the folder
                // entry stays the same. Only a new name adds a Link.
                node = it->second;
                node->data.clear();
                node->durable.clear();  // a truncation is trusted to nobody
            } else {
                node = std::make_shared<Inode>();
                names_[p] = node;
                log_.push_back({Change::Link, p, {}, node});
            }
            handles_[next_handle_] = node;
            return next_handle_++;
        };
        o.write = [this](int h, std::string_view text) {
            auto it = handles_.find(h);
            if (it == handles_.end()) return false;
            if (!step()) {
                // A failing write may still have put part of the text down.
                if (!stopped_) it->second->data.append(text.substr(0, text.size() / 2));
                return false;
            }
            it->second->data.append(text);
            return true;
        };
        o.sync = [this](int h) {
            auto it = handles_.find(h);
            if (!step() || it == handles_.end()) return false;
            it->second->durable = it->second->data;
            return true;
        };
        o.close = [this](int h) {
            // The handle is released before the fault is considered, so a close that fails still
            // leaves it unusable.
            const bool known = handles_.erase(h) > 0;
            return step() && known;
        };
        o.rename = [this](const std::string& from, const std::string& to) {
            if (!step()) return false;
            auto it = names_.find(from);
            if (it == names_.end()) return false;
            auto node = it->second;
            names_.erase(it);
            // An existing target is replaced in the same step, so there is no moment at which the
            // target name is missing.
            names_[to] = node;
            log_.push_back({Change::Rename, from, to, nullptr});
            return true;
        };
        o.sync_folder = [this](const std::string&) {
            if (!step()) return false;
            // All entry changes become durable at once and the log starts afresh. The contents of
            // the files are not secured by this; that takes a sync of each file.
            durable_names_ = names_;
            log_.clear();
            return true;
        };
        o.read = [this](const std::string& p, size_t limit) {
            P::Text t;
            if (!step()) {
                t.status = P::Text::Status::Failed;
                t.error = EIO;
                return t;
            }
            auto it = names_.find(p);
            if (it == names_.end()) return t;
            // The size is compared before any text is copied, and a file of exactly the limit is
            // still read.
            if (it->second->data.size() > limit) {
                t.status = P::Text::Status::TooLarge;
                return t;
            }
            t.status = P::Text::Status::Read;
            t.text = it->second->data;
            return t;
        };
        return o;
    }

    // Folder entry changes not yet made durable.
    size_t pending_changes() const { return log_.size(); }

    // The disk as found after a power cut that kept the first `kept` pending entry changes.
    FakeDisk after_power_cut(size_t kept) const {
        // Starts from the entries of the last folder sync and replays the log in order. With two
        // pending changes, keeping 0, 1 or 2 gives three different disks to check.
        Names names = durable_names_;
        for (size_t i = 0; i < kept && i < log_.size(); ++i) {
            const Change& c = log_[i];
            switch (c.kind) {
                case Change::Link: names[c.a] = c.node; break;
                case Change::Unlink: names.erase(c.a); break;
                case Change::Rename: {
                    // at() finds the source name because the log is replayed from its beginning:
                    // whatever created that name is either in the durable entries or earlier in
                    // the log.
                    auto node = names.at(c.a);
                    names.erase(c.a);
                    names[c.b] = node;
                    break;
                }
            }
        }
        FakeDisk rebooted;
        for (const auto& [name, node] : names) {
            // Both texts are set to the durable one, so unsynced data is gone. The nodes are new,
            // which keeps later work on this disk away from the original.
            auto copy = std::make_shared<Inode>(Inode{node->durable, node->durable});
            rebooted.names_[name] = copy;
        }
        rebooted.durable_names_ = rebooted.names_;
        return rebooted;
    }

    // What survives the process stopping: the system still writes out what it was given.
    FakeDisk after_process_stop() const {
        FakeDisk copy;
        // Keeps the current entries and data, synced or not, in new nodes. The copy starts without
        // a fault, so it can be read even though the original has stopped.
        for (const auto& [name, node] : names_) copy.names_[name] = std::make_shared<Inode>(*node);
        copy.durable_names_ = copy.names_;
        return copy;
    }

    bool has(const std::string& p) const { return names_.count(p) > 0; }

private:
    // For Link and Unlink, a is the name concerned. Rename goes from a to b, and only Link carries
    // a node.
    struct Change {
        enum Kind { Link, Unlink, Rename } kind;
        std::string a, b;
        std::shared_ptr<Inode> node;
    };

    // False when this operation is to fail or the process has stopped.
    bool step() {
        const int n = calls_++;
        if (stopped_) return false;
        if (n == fault_at_) {
            if (fault_ == Fault::Stop) stopped_ = true;
            if (fault_ != Fault::None) return false;
        }
        return true;
    }

    // Replaying the whole log over durable_names_ gives names_. Each change to an entry therefore
    // has to be logged along with it, or the power-cut disks would be wrong.
    Names names_, durable_names_;
    std::vector<Change> log_;
    // An open handle keeps its node alive even after the name has been removed or renamed.
    std::map<int, std::shared_ptr<Inode>> handles_;
    int next_handle_ = 3;
    Fault fault_ = Fault::None;
    int fault_at_ = -1;
    int calls_ = 0;
    bool stopped_ = false;
};

const std::string SAVE = "/data/marrowby_save.json";
// The two records differ, so a test can tell which one it found.
const Dictionary OLD_RECORD{{"credits", 100}, {"generation", 1}};
const Dictionary NEW_RECORD{{"credits", 250}, {"generation", 2}, {"owned", Array{"taser", "vest"}}};

// A disk where OLD_RECORD was written twice over an earlier copy, so every side file is in play.
FakeDisk disk_with_old_copy() {
    FakeDisk disk;
    auto ops = disk.ops();
    // The first record ends up in .replace-old when OLD_RECORD is written. It equals neither
    // OLD_RECORD nor NEW_RECORD, so a reader that falls back to this outdated copy fails the
    // tests.
    EXPECT_TRUE(P::write_dictionary(SAVE, {{"credits", 1}}, ops));
    EXPECT_TRUE(P::write_dictionary(SAVE, OLD_RECORD, ops));
    return disk;
}

// How many file operations one undisturbed write takes.
int operations_of_a_write(FakeDisk disk) {
    // Sets the counter to zero, since the disk handed in may already have counted the writes that
    // prepared it.
    disk.inject(FakeDisk::Fault::None, -1);
    EXPECT_TRUE(P::write_dictionary(SAVE, NEW_RECORD, disk.ops()));
    return disk.calls();
}

TEST(PersistenceFaults, AFailedStepLeavesTheOldCopyOrTheNewOneNeverNothing) {
    const int total = operations_of_a_write(disk_with_old_copy());
    // Makes sure the loop below really has steps to break.
    ASSERT_GT(total, 10);
    for (int at = 0; at < total; ++at) {
        SCOPED_TRACE("operation " + std::to_string(at) + " fails");
        FakeDisk disk = disk_with_old_copy();
        disk.inject(FakeDisk::Fault::Fail, at);
        auto ops = disk.ops();
        const bool ok = P::write_dictionary(SAVE, NEW_RECORD, ops);
        // Clears the fault before the checks, which read through the same functions and would
        // otherwise go on counting towards it.
        disk.inject(FakeDisk::Fault::None, -1);

        EXPECT_FALSE(disk.has(SAVE + ".tmp"));
        // The result of the write decides which record is expected: after a reported failure the
        // main name itself must still hold the old record, without help from a side file.
        EXPECT_EQ(P::read_dictionary_exact(SAVE, ops), ok ? NEW_RECORD : OLD_RECORD);
        EXPECT_EQ(P::read_dictionary(SAVE, ops), ok ? NEW_RECORD : OLD_RECORD);
    }
}

TEST(PersistenceFaults, FirstWriteThatFailsLeavesNoCopyAndNoLeftovers) {
    const int total = operations_of_a_write(FakeDisk());
    for (int at = 0; at < total; ++at) {
        SCOPED_TRACE("operation " + std::to_string(at) + " fails");
        FakeDisk disk;
        disk.inject(FakeDisk::Fault::Fail, at);
        auto ops = disk.ops();
        const bool ok = P::write_dictionary(SAVE, NEW_RECORD, ops);
        disk.inject(FakeDisk::Fault::None, -1);
        EXPECT_FALSE(disk.has(SAVE + ".tmp"));
        EXPECT_FALSE(disk.has(SAVE + ".replace-old"));
        // With no earlier copy there is nothing to fall back on, so a failed write has to read as
        // an empty dictionary.
        EXPECT_EQ(P::read_dictionary(SAVE, ops), ok ? NEW_RECORD : Dictionary());
    }
}

TEST(PersistenceFaults, StoppingAtAnyStepThenAPowerCutStillLeavesOldOrNew) {
    const int total = operations_of_a_write(disk_with_old_copy());
    // Runs one past the last operation: with a total of 12, operations are 0 to 11, and 12 leaves
    // the write undisturbed while its power cuts are still checked.
    for (int at = 0; at <= total; ++at) {
        FakeDisk disk = disk_with_old_copy();
        disk.inject(FakeDisk::Fault::Stop, at);
        // The result is ignored because a stopped process reports to nobody; only what is left on
        // the disk counts.
        P::write_dictionary(SAVE, NEW_RECORD, disk.ops());

        FakeDisk crashed = disk.after_process_stop();
        const Dictionary after_crash = P::read_dictionary(SAVE, crashed.ops());
        EXPECT_TRUE(after_crash == OLD_RECORD || after_crash == NEW_RECORD)
            << "process stopped at operation " << at << ": " << Variant(after_crash).to_string();

        // The upper bound is included, so the cases run from no pending change kept to all of them
        // kept.
        for (size_t kept = 0; kept <= disk.pending_changes(); ++kept) {
            FakeDisk cut = disk.after_power_cut(kept);
            const Dictionary found = P::read_dictionary(SAVE, cut.ops());
            EXPECT_TRUE(found == OLD_RECORD || found == NEW_RECORD)
                << "stopped at operation " << at << ", power cut keeping " << kept
                << " folder changes: " << Variant(found).to_string();
        }
    }
}

TEST(PersistenceFaults, AFinishedWriteSurvivesAPowerCut) {
    FakeDisk disk;
    auto ops = disk.ops();
    ASSERT_TRUE(P::write_dictionary(SAVE, OLD_RECORD, ops));
    // No pending changes means the write synced the folder after its last entry change, so keeping
    // 0 changes is the only power cut left to try.
    EXPECT_EQ(disk.pending_changes(), 0u);
    EXPECT_EQ(P::read_dictionary_exact(SAVE, disk.after_power_cut(0).ops()), OLD_RECORD);

    ASSERT_TRUE(P::write_dictionary(SAVE, NEW_RECORD, ops));
    FakeDisk cut = disk.after_power_cut(0);
    EXPECT_EQ(P::read_dictionary_exact(SAVE, cut.ops()), NEW_RECORD);
    // The rollback copy has to survive as well, with its contents and its name both durable.
    EXPECT_EQ(P::read_dictionary_exact(SAVE + ".replace-old", cut.ops()), OLD_RECORD);
}

}  // namespace
}  // namespace marrowby
