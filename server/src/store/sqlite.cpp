/*
 * Wraps SQLite's C interface in types that own their handles: a connection, a compiled statement,
 * a scoped transaction and a lease on a statement the connection keeps by its SQL text. Failed
 * opens, execs, compiles and steps become SqliteError. A statement is bound, stepped until it
 * gives false, and read by column while it stands on a row.
 */
#include "store/sqlite.hpp"

namespace lumo::store {

Database::Database(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails; its message has to be copied
        // before the close frees it.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw SqliteError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    // Shared locking, so that a second connection can copy the log back while
    // this one writes; a log that a long burst made large is cut back when it
    // starts over.
    exec(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
        "PRAGMA journal_size_limit=33554432;");
}

Database::~Database() {
    // An unfinalized statement would make sqlite3_close refuse and leave the connection open.
    statements_.clear();
    sqlite3_close(db_);
}

void Database::exec(std::string_view sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqliteError("sqlite: " + message);
    }
}

Statement Database::prepare(std::string_view sql) { return Statement(db_, sql); }

Database::Lease::~Lease() { statement_.reset(); }

// Compiles once per SQL text; two live leases of one text would share a statement and its
// bindings.
Database::Lease Database::cached(const std::string& sql) {
    auto& slot = statements_[sql];
    if (!slot) slot = std::make_unique<Statement>(db_, sql);
    return Lease(*slot);
}

// IMMEDIATE takes the write lock up front, so a busy database shows here and not halfway.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // Bypasses exec(), which could throw out of a destructor.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Set after COMMIT succeeds; one that throws still ends in the rollback.
    done_ = true;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        throw SqliteError("sqlite prepare: " + std::string(sqlite3_errmsg(db)) + " in: " + std::string(sql));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    // TRANSIENT makes SQLite copy the text, so callers may pass temporaries.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError("sqlite step: " + std::string(sqlite3_errmsg(db_)));
}

std::string Statement::text(int column) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The byte count is asked for after the text, whose conversion can change it; NULL reads as
    // empty.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string{};
}

}  // namespace lumo::store
