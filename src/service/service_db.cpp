/*
 * Wraps SQLite so that failures to open, prepare, step or exec surface as StorageError, which
 * ServiceDb::open turns into its error text. Opening sets up the writing connection, runs the
 * outstanding migrations on it and only then starts the checkpoint thread. Reading connections are
 * made lazily, one per thread and database. The destructor joins the checkpoint thread before it
 * closes the writing connection.
 */
#include "service/service_db.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

namespace marrowby::service {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        throw StorageError(std::string("prepare: ") + sqlite3_errmsg(db));
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before
    // step().
    sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_null(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Statement::run() {
    while (step()) {
    }
}

int64_t Statement::column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The explicit length keeps embedded NUL bytes. SQL NULL comes back as an empty string, so
    // only column_is_null() tells the two apart.
    return text ? std::string(text, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

namespace {

// Ids are not reused, unlike addresses: a thread's cached reader can't be mistaken for one of a
// later ServiceDb.
std::atomic<uint64_t> next_db_id{1};

sqlite3* open_connection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "cannot open the database";
        // SQLite usually hands back a handle even when opening fails; it must still be closed,
        // after its message is copied.
        sqlite3_close(db);
        throw StorageError(why);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// A worker's reading connections, closed when the thread ends.
struct ReaderConnections {
    std::unordered_map<uint64_t, sqlite3*> by_db;
    ~ReaderConnections() {
        for (auto& [id, db] : by_db) sqlite3_close(db);
    }
};
thread_local ReaderConnections readers;

}  // namespace

sqlite3* ServiceDb::reader() {
    // The reference points into the map: a first call inserts null, and if opening throws the null
    // stays, so the next call tries again.
    sqlite3*& db = readers.by_db[id_];
    if (!db) db = open_connection(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    return db;
}

void ServiceDb::checkpoint_loop() {
    sqlite3* db = nullptr;
    try {
        db = open_connection(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    } catch (const StorageError&) {
        return;
    }
    std::unique_lock<std::mutex> lock(stop_mutex_);
    while (!stopping_) {
        // A timeout or a spurious wake just leads to another checkpoint. The lock is dropped
        // meanwhile so the destructor can set stopping_, which is tested again under the lock
        // before the next wait.
        stop_cv_.wait_for(lock, std::chrono::milliseconds(500));
        lock.unlock();
        // Passive: copies what it can without holding up the writer or any reader.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    sqlite3_close(db);
}

std::unique_ptr<ServiceDb> ServiceDb::open(const std::string& path, const std::vector<Migration>& migrations,
                                           std::string& error) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "cannot open the database";
        sqlite3_close(raw);
        return nullptr;
    }
    // From here the ServiceDb owns the handle, so the error return below closes it through the
    // destructor.
    std::unique_ptr<ServiceDb> db(new ServiceDb(raw));
    db->path_ = path;
    db->memory_ = path == ":memory:";
    db->id_ = next_db_id++;
    try {
        sqlite3_busy_timeout(raw, 5000);
        // WAL with NORMAL sync: a committed call survives the process being killed; only a
        // power loss may take the last few.
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=NORMAL");
        db->exec("PRAGMA foreign_keys=ON");
        // Checkpoints are the background thread's.
        if (!db->memory_) db->exec("PRAGMA wal_autocheckpoint=0");
        // The stored version is the index of the next migration: at 2 with five migrations,
        // indexes 2, 3 and 4 run and leave 5. Steps must therefore keep their positions, with new
        // ones appended.
        for (int version = db->schema_version(); version < int(migrations.size()); ++version) {
            db->exec("BEGIN IMMEDIATE");
            try {
                db->exec(migrations[size_t(version)].sql);
                // Set inside the same transaction, so a failed step leaves the old version and is
                // run again at the next open.
                db->exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
                db->exec("COMMIT");
            } catch (...) {
                // Called directly, not through exec(), so a failing rollback can't replace the
                // original error.
                sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    } catch (const StorageError& e) {
        error = e.what();
        return nullptr;
    }
    if (!db->memory_) db->checkpointer_ = std::thread([d = db.get()] { d->checkpoint_loop(); });
    return db;
}

ServiceDb::~ServiceDb() {
    {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    sqlite3_close(db_);
}

int ServiceDb::schema_version() {
    Statement s(db_, "PRAGMA user_version");
    return s.step() ? int(s.column_int(0)) : 0;
}

void ServiceDb::exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "exec failed";
        sqlite3_free(message);
        throw StorageError(text);
    }
}

}  // namespace marrowby::service
