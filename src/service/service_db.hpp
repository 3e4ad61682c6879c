#pragma once
// The service's storage: one SQLite file in WAL mode, its schema brought up to date by the
// migrations in code (PRAGMA user_version counts those applied). A call's work runs as one
// transaction: writes take turns on the one writing connection, reads run side by side, each
// worker thread on a reading connection of its own (WAL readers never wait for the writer). A
// background thread checkpoints the log, so no call pays for it.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby::service {

// A prepared statement; binds by position from 1, columns from 0.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind_null(int index);
    // True while a row is ready; false when done. Throws StorageError on failure.
    bool step();
    // Runs to the end.
    void run();
    int64_t column_int(int column) const;
    std::string column_text(int column) const;
    bool column_is_null(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One schema step; the steps run in order, each in its own transaction.
struct Migration {
    const char* name;
    const char* sql;
};

class ServiceDb {
public:
    // Opens (or creates) the file and applies the migrations it lacks; nullopt with `error` set
    // when that fails. ":memory:" gives a private database.
    static std::unique_ptr<ServiceDb> open(const std::string& path, const std::vector<Migration>& migrations,
                                           std::string& error);
    ~ServiceDb();

    // Runs `work` inside one writing transaction, committed when it returns normally and rolled
    // back when it throws (the exception passes on).
    template <class F>
    auto transaction(F&& work) -> decltype(work(std::declval<sqlite3*>())) {
        std::lock_guard<std::mutex> lock(mutex_);
        return run_in(db_, "BEGIN IMMEDIATE", work);
    }
    // The same for work that only reads: it sees the last committed state and never waits.
    template <class F>
    auto read(F&& work) -> decltype(work(std::declval<sqlite3*>())) {
        if (memory_) return transaction(work);
        return run_in(reader(), "BEGIN", work);
    }
    int schema_version();

private:
    explicit ServiceDb(sqlite3* db) : db_(db) {}
    template <class F>
    static auto run_in(sqlite3* db, const char* begin, F& work) -> decltype(work(db)) {
        exec(db, begin);
        try {
            if constexpr (std::is_void_v<decltype(work(db))>) {
                work(db);
                exec(db, "COMMIT");
            } else {
                auto result = work(db);
                exec(db, "COMMIT");
                return result;
            }
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    static void exec(sqlite3* db, const char* sql);
    void exec(const char* sql) { exec(db_, sql); }
    sqlite3* reader();
    void checkpoint_loop();

    sqlite3* db_;
    std::string path_;
    bool memory_ = false;
    uint64_t id_ = 0;  // tells this database's reading connections from another's
    std::mutex mutex_;
    std::thread checkpointer_;
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
};

}  // namespace marrowby::service
