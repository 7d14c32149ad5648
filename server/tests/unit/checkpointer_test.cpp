// Checkpoints: the writer's log is copied back by the checkpointer's own
// connection, never by the commit that crossed the threshold, and the log
// starts over even while writes never pause.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "store/checkpointer.hpp"
#include "temp_directory.testing.hpp"

using namespace lumo::store;
using lumo::testing::TempDirectory;
namespace fs = std::filesystem;

namespace {

constexpr int kPage = 4096;

// Writes about `pages` pages, one commit each, as the store does: holding its mutex, and
// letting go of it between commits long enough for another thread to take it.
void writePages(Database& db, std::mutex& m, int pages) {
    auto s = db.prepare("INSERT INTO t (v) VALUES (?)");
    const std::string value(kPage - 96, 'x');
    for (int i = 0; i < pages; ++i) {
        {
            std::lock_guard lock(m);
            s.bindAll(value).run();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// Rows of `t` in the database file alone, without its log: what checkpoints copied.
std::int64_t rowsInMainFile(const fs::path& file, const fs::path& dir) {
    auto copy = dir / "copy.db";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    Database db(copy);
    auto s = db.prepare("SELECT count(*) FROM t");
    s.step();
    return s.integer(0);
}

bool waitFor(auto done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct Writer {
    explicit Writer(const fs::path& file) : db(file) { db.exec("CREATE TABLE t (v TEXT)"); }
    Database db;
    std::mutex mutex;
};

}  // namespace

TEST(Checkpointer, CopiesTheLogBackOnceItReachesTheThreshold) {
    TempDirectory dir("checkpointer-test");
    auto file = dir.path() / "db.sqlite";
    Writer writer(file);
    {
        Checkpointer checkpointer(file, 50);
        checkpointer.watch(writer.db, writer.mutex);
        writePages(writer.db, writer.mutex, 200);
        ASSERT_TRUE(waitFor([&] { return checkpointer.checkpoints() > 0; }));
    }
    EXPECT_GT(rowsInMainFile(file, dir.path()), 0);
}

TEST(Checkpointer, TheLogStartsOverWhileWritesNeverPause) {
    TempDirectory dir("checkpointer-test");
    auto file = dir.path() / "db.sqlite";
    Writer writer(file);
    // Cut back to what it holds whenever it starts over, so its size tells.
    writer.db.exec("PRAGMA journal_size_limit=0");
    Checkpointer checkpointer(file, 50, 200);
    checkpointer.watch(writer.db, writer.mutex);

    constexpr int kWritten = 3000;
    writePages(writer.db, writer.mutex, kWritten);
    EXPECT_LT(fs::file_size(fs::path(file.string() + "-wal")), kWritten / 2 * kPage);
}

TEST(Checkpointer, TheWritersCommitsNeverCopyTheLogThemselves) {
    TempDirectory dir("checkpointer-test");
    auto file = dir.path() / "db.sqlite";
    Writer writer(file);
    writer.db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Checkpointer checkpointer(file, 1 << 30);
    checkpointer.watch(writer.db, writer.mutex);

    // Far past SQLite's own threshold of 1,000 pages.
    writePages(writer.db, writer.mutex, 1500);
    EXPECT_EQ(rowsInMainFile(file, dir.path()), 0);
    EXPECT_EQ(checkpointer.checkpoints(), 0u);
}
