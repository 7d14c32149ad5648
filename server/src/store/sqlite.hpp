/*
 * Declares the SQLite layer the store is built on: a connection, a scoped transaction and a
 * prepared statement. One-off SQL goes through prepare(), whose Statement dies with its scope;
 * frequent SQL goes through cached(), whose Lease lends out a kept Statement and resets it
 * afterwards. Parameters count from 1 and result columns from 0, as in SQLite itself.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumo::store {

struct SqliteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Declared early because Database names it in signatures and in its cache before the class is
// complete.
class Statement;

// One SQLite connection in WAL mode.
class Database {
public:
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);

    // A statement prepared once and kept; reset when the lease ends, so a
    // half-read query never holds its snapshot open.
    class Lease {
    public:
        explicit Lease(Statement& statement) : statement_(statement) {}
        ~Lease();
        // A copy would reset the shared statement twice, possibly during another use.
        Lease(const Lease&) = delete;
        Statement& operator*() const { return statement_; }
        Statement* operator->() const { return &statement_; }

    private:
        Statement& statement_;
    };
    Lease cached(const std::string& sql);
    // Belongs to the connection, so read it before another insert runs.
    std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    // Counts the rows of the latest INSERT, UPDATE or DELETE; a SELECT leaves it as it was.
    int changes() const { return sqlite3_changes(db_); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    // Keyed by the exact SQL text. The pointers keep statements in place when the map grows.
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

// All-or-nothing: rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bindNull(int index);

    template <typename... Args>
    Statement& bindAll(const Args&... args) {
        // The comma fold runs left to right, so the first argument becomes parameter 1.
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    // True while a row is available.
    bool step();
    void run() {
        // Rows are discarded; stepping to the end completes the statement.
        while (step()) {
        }
    }
    // Ready to run again with new bindings.
    void reset() {
        // sqlite3_reset keeps old bindings, so they are cleared separately.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    // NULL reads as 0 here; isNull() tells them apart.
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace lumo::store
