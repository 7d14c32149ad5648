// Group commit: concurrent writes share transactions, and one failing write
// fails alone while the rest of its batch is stored.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "store/commit_queue.hpp"
#include "store/sqlite_store.hpp"
#include "temp_directory.testing.hpp"

using namespace lumo::store;
using lumo::testing::TempDirectory;
namespace fs = std::filesystem;

namespace {

// Writes in whatever transaction the connection has open, so the row stays or goes with it. The
// UNIQUE column makes a repeated key throw, which the first case below uses to fail a job.
void insert(Database& db, const std::string& key) { db.prepare("INSERT INTO t (k) VALUES (?)").bindAll(key).run(); }

std::set<std::string> keys(Database& db) {
    std::set<std::string> out;
    auto s = db.prepare("SELECT k FROM t");
    while (s.step()) out.insert(s.text(0));
    return out;
}

// jobs[i] runs on a thread of its own, and fails[i] says whether its caller should see an
// exception. An empty stored also means that the batch never commits, which the check of the
// commit count relies on.
struct BatchCase {
    const char* name;
    std::vector<std::function<void(Database&)>> jobs;
    std::vector<bool> fails;
    std::set<std::string> stored;  // besides the first batch's "lead"
};

}  // namespace

TEST(CommitQueue, JobsWaitingTogetherShareOneTransactionAndAFailingJobFailsAlone) {
    auto ok = [](std::string key) { return [key](Database& db) { insert(db, key); }; };
    // In the first case the leader has already stored "lead", so job 1 breaks the UNIQUE rule and
    // job 2 throws, leaving "a" and "b". In the second the ROLLBACK ends the transaction all three
    // share, so the two inserting jobs are reported as failed as well and just "lead" remains.
    const BatchCase cases[] = {
        {"a unique key taken, and a job that throws after its write",
         {ok("a"), ok("lead"),
          [](Database& db) {
              // Writing before throwing shows that a failed job's own row is undone: "c" is in no
              // expected set.
              insert(db, "c");
              throw std::runtime_error("refused after writing");
          },
          ok("b")},
         {false, true, true, false},
         {"a", "b"}},
        {"a job that ends the transaction under the others",
         {ok("a"), [](Database& db) { db.exec("ROLLBACK"); }, ok("b")},
         {true, true, true},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir("commit-queue-test");
        Database db(dir.path() / "q.db");
        db.exec("CREATE TABLE t (k TEXT NOT NULL UNIQUE)");
        std::mutex dbMutex;
        CommitQueue queue(db, dbMutex);

        // The first job holds its transaction open until all the others wait, so
        // they form the next batch together.
        std::atomic<bool> leading{false};
        std::thread leader([&] {
            queue.run([&] {
                insert(db, "lead");
                // Set from inside the running job, so the writers, started after this is seen,
                // come too late for the leader's transaction.
                leading = true;
                while (queue.queued() < c.jobs.size()) std::this_thread::yield();
            });
        });
        while (!leading) std::this_thread::yield();
        std::vector<std::thread> writers;
        // One char per job, since the threads write their elements at the same time.
        // std::vector<bool> packs elements into shared words, which would make that a data race.
        std::vector<char> failed(c.jobs.size(), 0);
        for (std::size_t i = 0; i < c.jobs.size(); ++i)
            writers.emplace_back([&, i] {
                // An exception leaving the thread's function would end the process through
                // std::terminate, so it is turned into a flag.
                try {
                    queue.run([&] { c.jobs[i](db); });
                } catch (const std::exception&) {
                    failed[i] = 1;
                }
            });
        leader.join();
        for (auto& w : writers) w.join();

        for (std::size_t i = 0; i < c.jobs.size(); ++i) EXPECT_EQ(failed[i] != 0, c.fails[i]) << "job " << i;
        auto expected = c.stored;
        expected.insert("lead");
        EXPECT_EQ(keys(db), expected);
        // One commit for the leader and one for the whole batch, so four jobs still give 2. A
        // batch that lost its transaction adds none, giving 1.
        EXPECT_EQ(queue.commits(), c.stored.empty() ? 1U : 2U) << "the waiting jobs commit together";
        // The queue stays usable after a failed batch.
        queue.run([&] { insert(db, "after"); });
        EXPECT_TRUE(keys(db).count("after"));
    }
}

TEST(CommitQueue, EveryConcurrentMessageIsStoredOnceWithItsInboxRow) {
    TempDirectory dir("commit-queue-test");
    SqliteStore store(dir.path() / "lumo.db");
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    // Sized before the threads start, so each thread appends to its own inner vector without a
    // lock.
    std::vector<std::vector<Id>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto id = store.nextId();
                auto content = std::to_string(t) + "/" + std::to_string(i);
                store.saveMessage({.id = id,
                                   .author = 1,
                                   .target = 2,
                                   .action = "0",
                                   .content = content,
                                   .title = "{}",
                                   .timestamp = 1,
                                   .clientKey = "k" + content},
                                  {{2, {.id = id, .action = "0", .content = content, .timestamp = 1}}});
                ids[t].push_back(id);
            }
        });
    for (auto& t : threads) t.join();

    std::set<Id> inbox;
    // The limit of 8000 is twice the 4000 rows expected, so surplus rows are not cut off. The set
    // counts distinct ids; the raw size checked at the end would reveal a doubled row.
    for (const auto& r : store.inbox(2, "", kThreads * kEach * 2)) inbox.insert(r.id);
    EXPECT_EQ(inbox.size(), static_cast<std::size_t>(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            auto m = store.message(ids[t][i]);
            ASSERT_TRUE(m) << t << "/" << i;
            EXPECT_EQ(m->content, std::to_string(t) + "/" + std::to_string(i));
            EXPECT_TRUE(inbox.count(ids[t][i]));
        }
    // A repeated client key is refused, and only that message is missing.
    auto again = store.nextId();
    // The id is new, so the clash is in the client key: thread 0 used "k0/0" for its first
    // message, with the same author.
    EXPECT_THROW(store.saveMessage({.id = again,
                                    .author = 1,
                                    .target = 2,
                                    .action = "0",
                                    .content = "x",
                                    .title = "{}",
                                    .timestamp = 1,
                                    .clientKey = "k0/0"},
                                   {{2, {.id = again, .action = "0", .content = "x", .timestamp = 1}}}),
                 SqliteError);
    EXPECT_FALSE(store.message(again));
    // Still 4000 rows, so the refused message left no inbox row behind either.
    EXPECT_EQ(store.inbox(2, "", kThreads * kEach * 2).size(), static_cast<std::size_t>(kThreads * kEach));
}
