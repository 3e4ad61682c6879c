#include "service/service_db.hpp"

#include <memory>
#include <string>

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
    return text ? std::string(text, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::unique_ptr<ServiceDb> ServiceDb::open(const std::string& path, const std::vector<Migration>& migrations,
                                           std::string& error) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "cannot open the database";
        sqlite3_close(raw);
        return nullptr;
    }
    std::unique_ptr<ServiceDb> db(new ServiceDb(raw));
    try {
        sqlite3_busy_timeout(raw, 5000);
        // WAL with NORMAL sync: a committed call survives the process being killed; only a
        // power loss may take the last few.
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=NORMAL");
        db->exec("PRAGMA foreign_keys=ON");
        for (int version = db->schema_version(); version < int(migrations.size()); ++version) {
            db->exec("BEGIN IMMEDIATE");
            try {
                db->exec(migrations[size_t(version)].sql);
                db->exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
                db->exec("COMMIT");
            } catch (...) {
                sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    } catch (const StorageError& e) {
        error = e.what();
        return nullptr;
    }
    return db;
}

ServiceDb::~ServiceDb() { sqlite3_close(db_); }

int ServiceDb::schema_version() {
    Statement s(db_, "PRAGMA user_version");
    return s.step() ? int(s.column_int(0)) : 0;
}

void ServiceDb::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "exec failed";
        sqlite3_free(message);
        throw StorageError(text);
    }
}

}  // namespace marrowby::service
