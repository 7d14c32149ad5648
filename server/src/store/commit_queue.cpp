#include "store/commit_queue.hpp"

#include <string>

namespace lumo::store {

CommitQueue::CommitQueue(Database& db, std::mutex& dbMutex, std::size_t maxBatch)
    : db_(db), dbMutex_(dbMutex), maxBatch_(maxBatch) {}

void CommitQueue::run(const std::function<void()>& work) {
    Job job{&work};
    std::unique_lock lock(mutex_);
    waiting_.push_back(&job);
    while (!job.done) {
        if (leading_) {
            settled_.wait(lock);
            continue;
        }
        // Lead one batch; it holds this job unless more than a batch waited before it.
        leading_ = true;
        std::deque<Job*> batch;
        while (!waiting_.empty() && batch.size() < maxBatch_) {
            batch.push_back(waiting_.front());
            waiting_.pop_front();
        }
        lock.unlock();
        runBatch(batch);
        lock.lock();
        for (auto* j : batch) j->done = true;
        leading_ = false;
        // Wakes the callers of this batch, and a waiting one to lead the next.
        settled_.notify_all();
    }
    if (job.error) std::rethrow_exception(job.error);
}

void CommitQueue::runBatch(std::deque<Job*>& batch) {
    std::lock_guard db(dbMutex_);
    try {
        Transaction transaction(db_);
        // A lone job needs no savepoint: its failure rolls the whole transaction back below.
        if (batch.size() == 1) (*batch.front()->work)();
        else
            for (auto* job : batch) {
                db_.exec("SAVEPOINT job");
                try {
                    (*job->work)();
                } catch (...) {
                    job->error = std::current_exception();
                    db_.exec("ROLLBACK TO job");
                }
                db_.exec("RELEASE job");
            }
        transaction.commit();
    } catch (...) {
        // The transaction failed, or a lone job did: none of the batch is stored.
        for (auto* job : batch)
            if (!job->error) job->error = std::current_exception();
        return;
    }
    std::lock_guard lock(mutex_);
    ++commits_;
}

std::uint64_t CommitQueue::commits() const {
    std::lock_guard lock(mutex_);
    return commits_;
}

std::size_t CommitQueue::queued() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace lumo::store
