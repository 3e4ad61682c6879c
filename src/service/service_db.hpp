#pragma once
// The service's storage: one SQLite file in WAL mode, its schema brought up to date by the
// migrations in code (PRAGMA user_version counts those applied). Every call runs inside one
// transaction on the shared connection; calls take turns on it.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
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

    // Runs `work` inside one transaction, committed when it returns normally and rolled back
    // when it throws (the exception passes on).
    template <class F>
    auto transaction(F&& work) -> decltype(work(std::declval<sqlite3*>())) {
        std::lock_guard<std::mutex> lock(mutex_);
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(db_))>) {
                work(db_);
                exec("COMMIT");
            } else {
                auto result = work(db_);
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    int schema_version();

private:
    explicit ServiceDb(sqlite3* db) : db_(db) {}
    void exec(const char* sql);
    sqlite3* db_;
    std::mutex mutex_;
};

}  // namespace marrowby::service
