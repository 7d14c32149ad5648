/*
 * Runs jobs on a fixed thread pool and counts those not yet started, so that a full queue turns
 * new ones away at once.
 */
#include "app/worker_pool.hpp"

#include <boost/asio/post.hpp>

namespace lumo::app {

WorkerPool::WorkerPool(int threads, int queueLimit)
    : pool_(static_cast<std::size_t>(threads)), queueLimit_(queueLimit) {}

WorkerPool::~WorkerPool() {
    pool_.stop();
    pool_.join();
}

bool WorkerPool::submit(std::function<void()> job) {
    // Counting before checking keeps concurrent callers within the limit; a refused job is
    // uncounted again.
    if (waiting_.fetch_add(1) >= queueLimit_) {
        --waiting_;
        return false;
    }
    boost::asio::post(pool_, [this, job = std::move(job)] {
        --waiting_;
        job();
    });
    return true;
}

}  // namespace lumo::app
