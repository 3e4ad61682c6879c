#include "game/save_writer.hpp"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"

namespace marrowby {

using plume::Dictionary;
using FileOps = MarrowbyPersistence::FileOps;

MarrowbySaveWriter::MarrowbySaveWriter(const FileOps& ops) : ops_(ops) {}

MarrowbySaveWriter::~MarrowbySaveWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

Dictionary MarrowbySaveWriter::snapshot_of(const Dictionary& live) {
    if (!spare_) return live.duplicate(true);
    Dictionary out = plume::deep_copy_reusing(live, std::move(*spare_));
    spare_.reset();
    return out;
}

uint64_t MarrowbySaveWriter::submit(Family family, Dictionary snapshot, Done done) {
    std::optional<Job> replaced;
    uint64_t sequence = 0;
    {
        std::lock_guard lock(mutex_);
        if (waiting_) replaced = std::move(waiting_);
        waiting_ = Job{++next_sequence_, std::move(family), std::move(snapshot), std::move(done)};
        sequence = next_sequence_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    // The thread never saw it: its storage serves the next snapshot.
    if (replaced) spare_ = std::move(replaced->snapshot);
    return sequence;
}

void MarrowbySaveWriter::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !waiting_ && !writing_; });
}

size_t MarrowbySaveWriter::deliver() {
    std::deque<Finished> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(finished_);
    }
    for (Finished& f : ready) {
        log_set_aside(f.outcome.set_aside);
        if (f.done) f.done(f.outcome);
    }
    // Whatever the callback kept of it is left alone when its storage is reused; a record it gave
    // in exchange is reused in its place.
    if (!ready.empty()) spare_ = std::move(ready.back().outcome.record);
    return ready.size();
}

uint64_t MarrowbySaveWriter::finished_sequence() const {
    std::lock_guard lock(mutex_);
    return finished_sequence_;
}

void MarrowbySaveWriter::run() {
    // Background work: handing over a snapshot wakes the thread, and where it shares a core with
    // the game's thread it must not take that core from the frame there and then; it runs when the
    // frame leaves the core, or at the scheduler's next turn, with its fair share all the same.
    sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return waiting_ || stopping_; });
        // Stopping still writes the last snapshot: quitting must not lose the newest save.
        if (!waiting_) return;
        Job job = std::move(*waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();

        Finished f;
        f.outcome.sequence = job.sequence;
        f.outcome.written = write_family(job.family, job.snapshot, ops_, &f.outcome.error, &f.outcome.set_aside);
        f.outcome.record = std::move(job.snapshot);
        f.done = std::move(job.done);

        lock.lock();
        writing_ = false;
        finished_sequence_ = f.outcome.sequence;
        if (!stopping_) finished_.push_back(std::move(f));
        idle_.notify_all();
    }
}

std::string MarrowbySaveWriter::fingerprint(const Dictionary& data) { return plume::json_write(plume::Variant(data)); }

bool MarrowbySaveWriter::same_record(const Dictionary& a, const Dictionary& b) { return a == b; }

void MarrowbySaveWriter::rotate_backups(const Family& family, const Dictionary& current_primary, const FileOps& ops,
                                        MarrowbyPersistence::SetAsideList* set_aside) {
    if (current_primary.empty()) return;
    // A backup that already holds the record stays as it is, byte for byte, with the older one.
    Dictionary backup = MarrowbyPersistence::read_dictionary_exact(family.backup, ops, set_aside);
    if (same_record(backup, current_primary)) return;
    if (backup.empty()) backup = MarrowbyPersistence::read_dictionary(family.backup, ops, set_aside);
    // The older backup moves only when the backup really changes, so saving the same content
    // twice never pushes it out.
    if (!backup.empty() && !same_record(backup, current_primary))
        MarrowbyPersistence::write_dictionary(family.backup_previous, backup, ops, set_aside);
    MarrowbyPersistence::write_dictionary(family.backup, current_primary, ops, set_aside);
}

bool MarrowbySaveWriter::write_family(const Family& family, const Dictionary& record, const FileOps& ops,
                                      std::string* error, MarrowbyPersistence::SetAsideList* set_aside) {
    // The frame names the folder without looking at the disk; it is made here, off the frame.
    plume::make_dirs(std::filesystem::path(family.primary).parent_path().string());
    // Read exactly: a broken main file is never rotated in, and a leftover .tmp is not taken for it.
    rotate_backups(family, MarrowbyPersistence::read_dictionary_exact(family.primary, ops, set_aside), ops, set_aside);
    return write_checked(family.primary, record, ops, error, set_aside);
}

bool MarrowbySaveWriter::write_checked(const std::string& path, const Dictionary& record, const FileOps& ops,
                                       std::string* error, MarrowbyPersistence::SetAsideList* set_aside) {
    errno = 0;
    if (MarrowbyPersistence::write_dictionary(path, record, ops, set_aside)) return true;
    if (error)
        *error = errno != 0 ? std::error_code(errno, std::generic_category()).message()
                            : "the new copy did not read back as a record";
    return false;
}

void MarrowbySaveWriter::log_set_aside(const MarrowbyPersistence::SetAsideList& set_aside) {
    for (const MarrowbyPersistence::SetAside& file : set_aside) {
        if (file.kept_as.empty())
            plume::print_error("Marrowby could not move the save file " + file.path +
                               " aside and leaves it untouched: " + file.reason);
        else
            plume::print_error("Marrowby set the save file " + file.path + " aside as " + file.kept_as + ": " +
                               file.reason);
    }
}

}  // namespace marrowby
