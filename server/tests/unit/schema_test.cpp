// Versioned schema: files written before versions were kept keep every row, a
// failing step changes nothing, a newer file is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "store/migrations.hpp"
#include "store/sqlite_store.hpp"
#include "temp_directory.testing.hpp"

using namespace lumo::store;
namespace fs = std::filesystem;

namespace {

// The database file of a directory of the test's own.
class TempFile {
public:
    fs::path path() const { return dir_.path() / "lumo.db"; }

private:
    lumo::testing::TempDirectory dir_{"schema-test"};
};

std::string readFile(const fs::path& path) {
    // Binary mode keeps the bytes as they are on platforms that would translate line ends.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The database file a build from before versions left behind.
void writeUnversioned(const fs::path& file) {
    Database db(file);
    db.exec(readFile(fs::path(LUMO_SERVER_FIXTURES) / "unversioned.sql"));
}

// Returns the first column of each result row as text, in the order the query gives.
std::vector<std::string> column(Database& db, const std::string& sql) {
    std::vector<std::string> out;
    auto s = db.prepare(sql);
    while (s.step()) out.push_back(s.text(0));
    return out;
}

// Every row of every table, each as a text with its columns quoted.
using Rows = std::map<std::string, std::vector<std::string>>;
// For a table with columns id and name the query selects quote(id) || '|' || quote(name), giving a
// text such as 1|'x'. Without quote a single NULL would turn the whole joined text into NULL; with
// it, NULL is spelled out and the number 1 differs from the text '1'. Ordering by rowid needs
// tables that have one.
Rows everyRow(Database& db) {
    Rows rows;
    for (const auto& table : column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        std::string row;
        for (const auto& name : column(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"))
            row += (row.empty() ? "" : " || '|' || ") + std::string("quote(") + name + ")";
        rows[table] = column(db, "SELECT " + row + " FROM " + table + " ORDER BY rowid");
    }
    return rows;
}

// Indexes SQLite makes by itself for UNIQUE or PRIMARY KEY have no sql and are left out. Sorting
// by name hides the order of creation, but the statements are compared as text, so a difference in
// spelling counts.
std::vector<std::string> schemaOf(Database& db) {
    return column(db,
                  "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name");
}

}  // namespace

TEST(Schema, UnversionedFileKeepsEveryRowAndReadsThroughTheStore) {
    TempFile file;
    writeUnversioned(file.path());
    Rows before;
    {
        Database db(file.path());
        ASSERT_EQ(schemaVersion(db), 0);
        before = everyRow(db);
    }
    // An empty table would pass the later comparison without proving anything, so the fixture must
    // fill each one.
    for (const auto& [table, rows] : before) EXPECT_FALSE(rows.empty()) << table << " has no row in the fixture";

    { SqliteStore migrated(file.path()); }
    {
        Database db(file.path());
        EXPECT_EQ(schemaVersion(db), schemaSteps().back().version);
        auto after = everyRow(db);
        // Goes through the old tables alone, so steps may add tables. A column added to an old
        // table would change its row texts and fail here, and a table that vanished reads as
        // empty, which differs too.
        for (const auto& [table, rows] : before) EXPECT_EQ(after[table], rows) << table;
    }

    SqliteStore store(file.path());  // opening again takes no step
    auto zhang = store.userByTelephone("+8613800000001");
    ASSERT_TRUE(zhang);
    EXPECT_EQ(zhang->name, "张三");
    // The send with a client id is still found by it, so a repeat sends nothing new.
    auto sent = store.messageByClientKey(zhang->id, "fixture-1/0/2");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->content, "迁移前的消息");
    // The copies of the three sends from the bound device still skip that device only.
    auto copies = [&](const std::string& device) {
        int n = 0;
        for (const auto& r : store.inbox(zhang->id, device, 100)) n += r.action == "109" || r.action == "320";
        return n;
    };
    EXPECT_EQ(copies("fixture-desktop"), 0);
    EXPECT_EQ(copies("another-device"), 3);
    // New ids continue above every id already handed out.
    EXPECT_GT(store.nextId(), sent->id);
}

TEST(Schema, StepsOnAnEmptyFileWriteThePreviousBuildsSchema) {
    TempFile fresh, old;
    Database freshDb(fresh.path());
    // The constant is used as a number of steps, so this takes exactly the steps that lead to the
    // unversioned schema and none after them.
    migrate(freshDb, schemaSteps().first(static_cast<std::size_t>(kUnversionedSchema)));
    writeUnversioned(old.path());
    Database oldDb(old.path());
    EXPECT_EQ(schemaOf(freshDb), schemaOf(oldDb));
}

TEST(Schema, AFailedStepLeavesTheFileAsItWasAndSaysWhy) {
    // The first statement works and the second fails, so the step has a table to undo.
    auto broken = [](Database& db) {
        db.exec("CREATE TABLE half_done (id INTEGER PRIMARY KEY)");
        db.exec("ALTER TABLE no_such_table ADD COLUMN x TEXT");
    };
    auto later = [](Database& db) { db.exec("CREATE TABLE later (id INTEGER PRIMARY KEY)"); };
    std::vector<Migration> steps(schemaSteps().begin(), schemaSteps().end());
    auto last = steps.back().version;
    steps.push_back({last + 1, "a broken step", broken});
    steps.push_back({last + 2, "a later step", later});

    TempFile file;
    Database db(file.path());
    try {
        // The file starts empty, so the real steps run first and then the broken one stops the
        // run.
        migrate(db, steps);
        FAIL() << "a broken step passed";
    } catch (const SqliteError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("step " + std::to_string(last + 1) + " (a broken step)"), std::string::npos) << message;
        EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
    }
    // The real steps before the failure stay in place; neither the half-made table nor the step
    // after it exists.
    EXPECT_EQ(schemaVersion(db), last);
    EXPECT_TRUE(column(db, "SELECT name FROM sqlite_master WHERE name IN ('half_done', 'later')").empty());

    // Replaces the broken step, which is second to last, with one that works. The next run goes on
    // from the version reached, and creating half_done would fail if the first try had left it
    // behind.
    steps[steps.size() - 2].apply = [](Database& db) { db.exec("CREATE TABLE half_done (id INTEGER PRIMARY KEY)"); };
    migrate(db, steps);
    EXPECT_EQ(schemaVersion(db), last + 2);
}

TEST(Schema, AFileNewerThanTheBuildIsRefusedUntouched) {
    TempFile file;
    {
        Database db(file.path());
        db.exec("PRAGMA user_version = 999");
    }
    try {
        SqliteStore store(file.path());
        FAIL() << "a newer file was opened";
    } catch (const SqliteError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(file.path().string()), std::string::npos) << message;
        EXPECT_NE(message.find("schema version 999"), std::string::npos) << message;
    }
    // Opened as a plain Database, which takes no schema steps, so what is read here is what the
    // refused store left: the version still 999 and no table created.
    Database db(file.path());
    EXPECT_EQ(schemaVersion(db), 999);
    EXPECT_TRUE(column(db, "SELECT name FROM sqlite_master").empty());
}
