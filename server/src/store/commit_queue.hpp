#pragma once

// Group commit: writes of concurrent requests share one transaction.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "store/sqlite.hpp"

namespace lumo::store {

// Each caller's write is a job. The first waiting caller becomes the leader:
// it takes the database, runs up to `maxBatch` waiting jobs in one
// transaction, each inside a savepoint of its own, commits, and wakes their
// callers. A job that throws is rolled back to its savepoint and its caller
// gets the error; the others of the batch still commit. Nothing waits for a
// timer: a lone write commits at once, and writes that arrive while a batch
// runs form the next one.
class CommitQueue {
public:
    CommitQueue(Database& db, std::mutex& dbMutex, std::size_t maxBatch = 256);

    // Runs `work` (with `dbMutex` held, inside the transaction) and returns once
    // it is committed; throws what `work` threw, or why the commit failed.
    void run(const std::function<void()>& work);

    // For tests: transactions committed so far, and jobs waiting for a leader.
    std::uint64_t commits() const;
    std::size_t queued() const;

private:
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr error;
        bool done = false;
    };
    void runBatch(std::deque<Job*>& batch);

    Database& db_;
    std::mutex& dbMutex_;
    std::size_t maxBatch_;
    mutable std::mutex mutex_;  // guards the members below
    std::condition_variable settled_;
    std::deque<Job*> waiting_;
    bool leading_ = false;
    std::uint64_t commits_ = 0;
};

}  // namespace lumo::store
