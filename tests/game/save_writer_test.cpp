/*
 * Runs the save writer against real files in a temporary folder and checks three promises: a burst
 * of saves shrinks to fewer writes that still end with the newest, a snapshot still waiting is
 * written when the writer is destroyed, and snapshot storage is reused unless a callback kept it.
 * SlowDisk wraps the file steps so that saves pile up, and records what was written. Results reach
 * callbacks through deliver(), so a test that wants them calls wait_idle() and then deliver().
 */
#include "game/save_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "plume/json.hpp"
#include "support/temp_dir.hpp"

namespace marrowby {
namespace {

using plume::Dictionary;

// The real file steps, slowed at the main file's sync (as a busy disk would be), noting the
// generation of every main-file text that is written.
struct SlowDisk {
    std::string primary_tmp;
    std::mutex mutex;
    std::map<int, std::string> open_paths;
    std::vector<int64_t> written;
    MarrowbyPersistence::FileOps ops = MarrowbyPersistence::FileOps::posix();

    // The replaced steps capture this, so the SlowDisk must outlive the writer that is given ops;
    // the tests declare it first and end the writer's scope before reading written.
    explicit SlowDisk(std::string primary) : primary_tmp(std::move(primary) + ".tmp") {
        const auto real = MarrowbyPersistence::FileOps::posix();
        ops.open_for_write = [this, real](const std::string& path) {
            const int fd = real.open_for_write(path);
            std::lock_guard lock(mutex);
            open_paths[fd] = path;
            return fd;
        };
        ops.write = [this, real](int fd, std::string_view text) {
            std::lock_guard lock(mutex);
            // The fd was matched to its path at opening. Parsing the text here relies on the main
            // file going out whole in one write call.
            if (open_paths[fd] == primary_tmp)
                written.push_back(plume::json_parse_value(std::string(text)).dict().get("save_generation").as_int());
            return real.write(fd, text);
        };
        ops.sync = [this, real](int fd) {
            bool slow;
            {
                std::lock_guard lock(mutex);
                slow = open_paths[fd] == primary_tmp;
            }
            // The lock is already released, so the sleep does not block other steps. At 15 ms per
            // sync and a submit about every 1 ms, several generations arrive during one write,
            // which gives the writer something to coalesce.
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(15));
            return real.sync(fd);
        };
    }
};

TEST(SaveWriter, ABurstIsCoalescedInOrderAndTheNewestLands) {
    testing::TempDir dir("marrowby-writer");
    const MarrowbySaveWriter::Family family{dir.file("marrowby_save.json"), dir.file("marrowby_save.backup.json"),
                                            dir.file("marrowby_save.backup.previous.json")};
    SlowDisk disk(family.primary);
    std::vector<int64_t> reported;
    {
        MarrowbySaveWriter writer(disk.ops);
        for (int64_t generation = 1; generation <= 40; ++generation) {
            writer.submit(family, Dictionary{{"save_generation", generation}},
                          [&reported](MarrowbySaveWriter::Outcome& o) {
                              EXPECT_TRUE(o.written) << o.error;
                              reported.push_back(o.record.get("save_generation").as_int());
                          });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.wait_idle();
        // Superseded submits count as finished too: 40 here, although fewer snapshots are written.
        EXPECT_EQ(writer.finished_sequence(), 40u);
        const size_t delivered = writer.deliver();
        EXPECT_EQ(delivered, reported.size());
    }
    // Fewer writes than saves, each later than the one before, ending with the newest.
    EXPECT_LT(disk.written.size(), 40u);
    EXPECT_TRUE(std::is_sorted(disk.written.begin(), disk.written.end()));
    // is_sorted accepts equal neighbours, so this rules out a generation written twice.
    EXPECT_EQ(std::adjacent_find(disk.written.begin(), disk.written.end()), disk.written.end());
    EXPECT_EQ(disk.written.back(), 40);
    // Equality also means that a superseded snapshot gets no callback.
    EXPECT_EQ(reported, disk.written);
    EXPECT_EQ(MarrowbyPersistence::read_dictionary_exact(family.primary).get("save_generation").as_int(), 40);
}

TEST(SaveWriter, StoppingWritesTheSnapshotStillWaiting) {
    testing::TempDir dir("marrowby-writer");
    const MarrowbySaveWriter::Family family{dir.file("marrowby_save.json"), dir.file("marrowby_save.backup.json"),
                                            dir.file("marrowby_save.backup.previous.json")};
    SlowDisk disk(family.primary);
    bool callback_ran = false;
    {
        MarrowbySaveWriter writer(disk.ops);
        writer.submit(family, Dictionary{{"save_generation", 1}}, [&](auto&) { callback_ran = true; });
        // Generation 1 may be under way or still waiting when this arrives; in both cases 2 must
        // be on disk once the scope ends.
        writer.submit(family, Dictionary{{"save_generation", 2}}, [&](auto&) { callback_ran = true; });
    }
    EXPECT_EQ(MarrowbyPersistence::read_dictionary_exact(family.primary).get("save_generation").as_int(), 2);
    // Nobody is left to hear about it.
    EXPECT_FALSE(callback_ran);
}

// The next snapshot is built in the storage of the last one written, except what a callback kept.
TEST(SaveWriter, ASnapshotReusesTheLastWrittenOneButNeverWhatACallbackKept) {
    testing::TempDir dir("marrowby-writer");
    // The folder is made by the writer: the frame names it without looking.
    const std::string folder = dir.file("not yet made");
    const MarrowbySaveWriter::Family family{folder + "/marrowby_save.json", folder + "/marrowby_save.backup.json",
                                            folder + "/marrowby_save.backup.previous.json"};
    MarrowbySaveWriter writer;
    Dictionary live{{"save_generation", 1}, {"owned_skins", plume::Array{"guard_default_officer"}}};
    // Each save is written and delivered before the next snapshot is taken, so the storage is free
    // for reuse unless the callback kept the record.
    auto save = [&](MarrowbySaveWriter::Done done) {
        writer.submit(family, writer.snapshot_of(live), std::move(done));
        writer.wait_idle();
        writer.deliver();
    };

    const void* first = nullptr;
    save([&first](MarrowbySaveWriter::Outcome& o) {
        EXPECT_TRUE(o.written) << o.error;
        first = o.record.identity();
    });
    live["save_generation"] = 2;
    Dictionary kept;
    save([&](MarrowbySaveWriter::Outcome& o) {
        EXPECT_EQ(o.record.identity(), first);
        // Keeping the record holds on to its storage, so the writer may not build the next
        // snapshot in it.
        kept = o.record;
    });
    live["save_generation"] = 3;
    live["owned_skins"].as_array().push_back("guard_night_officer");
    save([&](MarrowbySaveWriter::Outcome& o) { EXPECT_NE(o.record.identity(), first); });

    EXPECT_EQ(kept.get("save_generation").as_int(), 2);
    // live gained a second skin after this record was kept, so one entry here shows that a
    // snapshot does not share its nested array with live.
    EXPECT_EQ(kept.get("owned_skins").arr().size(), 1u);
    const Dictionary on_disk = MarrowbyPersistence::read_dictionary_exact(family.primary);
    EXPECT_EQ(on_disk.get("save_generation").as_int(), 3);
    EXPECT_EQ(on_disk.get("owned_skins").as_array().size(), 2u);
}

}  // namespace
}  // namespace marrowby
