#pragma once
// One thread that runs tasks in order: pipeline work that must not run on the streaming thread that
// asked for it (latency recalculation).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lumo::platform::rtc {

class TaskThread {
public:
    TaskThread() : thread_([this](std::stop_token stop) { run(stop); }) {}
    ~TaskThread() {
        thread_.request_stop();
        wake_.notify_all();
    }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void run(std::stop_token stop) {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop.stop_requested() || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::jthread thread_;  // last: it stops before the queue goes
};

}  // namespace lumo::platform::rtc
