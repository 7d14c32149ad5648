/*
 * Runs submitted tasks on a fixed set of threads, which take them from one locked queue in the
 * order they were added. A task must not let an exception escape, as that would end the process.
 */
#include "core/executor.hpp"

namespace lumo {

Executor::Executor(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this](std::stop_token stop) { work(stop); });
    }
}

Executor::~Executor() {
    for (auto& t : threads_) t.request_stop();
    ready_.notify_all();
    // Destroying a jthread joins it, so this blocks until the workers have returned, while the
    // mutex and queue still exist.
    threads_.clear();
}

void Executor::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void Executor::work(std::stop_token stop) {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
            // The task is moved out so that it can run after the lock is released.
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace lumo
