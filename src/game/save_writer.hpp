#pragma once
// The one thread that writes the save family. The frame hands over a snapshot and goes on; the
// thread writes the newest snapshot waiting (a burst of saves becomes one write), in the order
// they were taken, and keeps each outcome until the main loop collects it with deliver().
//
// The family steps themselves (rolling backups, the checked main write) are plain functions here
// too, so the synchronous writers (boot repair, restores) do exactly what the thread does.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "game/persistence.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class MarrowbySaveWriter {
public:
    // Operating-system paths of the files one save touches.
    struct Family {
        std::string primary;
        std::string backup;
        std::string backup_previous;
    };

    struct Outcome {
        uint64_t sequence = 0;
        bool written = false;
        // Why the main write failed; empty on success.
        std::string error;
        // The snapshot that was (or was not) written, now owned by the main thread again. What
        // the callback leaves here (the snapshot, or a record of the same shape it gave up in
        // exchange) is the storage of the next snapshot.
        plume::Dictionary record;
        // Files of the family met on the way that could not serve as copies; deliver() logs them.
        MarrowbyPersistence::SetAsideList set_aside;
    };
    using Done = std::function<void(Outcome&)>;

    explicit MarrowbySaveWriter(const MarrowbyPersistence::FileOps& ops = MarrowbyPersistence::FileOps::posix());
    // Writes what is still waiting, then stops the thread. Outcomes not yet delivered are dropped
    // without running their callbacks (their owner may already be gone).
    ~MarrowbySaveWriter();
    MarrowbySaveWriter(const MarrowbySaveWriter&) = delete;
    MarrowbySaveWriter& operator=(const MarrowbySaveWriter&) = delete;

    // Main thread: a deep copy of the live record for submit, built in the storage of the last
    // snapshot handed back (written, or replaced while waiting) so a save allocates next to nothing.
    plume::Dictionary snapshot_of(const plume::Dictionary& live);
    // Main thread. The snapshot must be owned by nobody else. A snapshot still waiting is replaced
    // (its callback never runs). Gives the snapshot's sequence number.
    uint64_t submit(Family family, plume::Dictionary snapshot, Done done);
    // Blocks until nothing is waiting or being written.
    void wait_idle();
    // Main thread: runs the callbacks of finished writes, oldest first. Gives how many ran.
    size_t deliver();
    // Sequence of the last snapshot the thread finished with, written or not.
    uint64_t finished_sequence() const;
    // The file steps this writer works with; the synchronous writers and readers use the same.
    const MarrowbyPersistence::FileOps& ops() const { return ops_; }

    // ---- the family steps ----
    static std::string fingerprint(const plume::Dictionary& data);
    // Records compare by value: a number read back as a real equals the integer that was written,
    // and key order does not count. A record equal to the stored one needs no write.
    static bool same_record(const plume::Dictionary& a, const plume::Dictionary& b);
    // Keeps the main file's record (read exactly, before it is replaced) as the backup, and the
    // backup before it as the older backup only when the two differ. Both writes unchecked; a
    // backup that already holds the record is not written again.
    static void rotate_backups(const Family& family, const plume::Dictionary& current_primary,
                               const MarrowbyPersistence::FileOps& ops,
                               MarrowbyPersistence::SetAsideList* set_aside = nullptr);
    // Rotation, then the checked main write. On failure `error` says why.
    static bool write_family(const Family& family, const plume::Dictionary& record,
                             const MarrowbyPersistence::FileOps& ops, std::string* error,
                             MarrowbyPersistence::SetAsideList* set_aside = nullptr);
    // The persistence module's atomic write; on failure `error` (when given) says why.
    static bool write_checked(const std::string& path, const plume::Dictionary& record,
                              const MarrowbyPersistence::FileOps& ops, std::string* error = nullptr,
                              MarrowbyPersistence::SetAsideList* set_aside = nullptr);
    // One "Marrowby ..." line per file set aside, naming it, where it went and why.
    static void log_set_aside(const MarrowbyPersistence::SetAsideList& set_aside);

private:
    struct Job {
        uint64_t sequence = 0;
        Family family;
        plume::Dictionary snapshot;
        Done done;
    };
    struct Finished {
        Outcome outcome;
        Done done;
    };

    void run();

    const MarrowbyPersistence::FileOps& ops_;
    // Main thread only: the last snapshot back from the thread or from the waiting place.
    std::optional<plume::Dictionary> spare_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> waiting_;
    std::deque<Finished> finished_;
    bool writing_ = false;
    bool stopping_ = false;
    uint64_t next_sequence_ = 0;
    uint64_t finished_sequence_ = 0;
    // Started by the first submit, so a runtime that never saves owns no thread.
    std::thread thread_;
};

}  // namespace marrowby
