#pragma once

// Threads for work that must not hold up the I/O threads.

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <functional>

namespace lumo::app {

// A fixed number of threads and a bounded queue: past `queueLimit` waiting
// jobs, new ones are refused rather than queued without end.
class WorkerPool {
public:
    WorkerPool(int threads, int queueLimit);
    ~WorkerPool();

    // False when the queue is full; the job then never runs.
    bool submit(std::function<void()> job);

private:
    boost::asio::thread_pool pool_;
    int queueLimit_;
    std::atomic<int> waiting_{0};
};

}  // namespace lumo::app
