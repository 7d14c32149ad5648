#pragma once

// Per-key event counts in fixed time windows.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumo::guard {

// Allows `limit` events per key in each window of `windowMs`; past that the
// key waits for its window to end. Windows that ended are forgotten.
class WindowCounter {
public:
    WindowCounter(int limit, std::int64_t windowMs) : limit_(limit), windowMs_(windowMs) {}

    // Counts `n` events when they fit; otherwise counts nothing and returns the
    // milliseconds until the key may try again (0: counted).
    std::int64_t hit(const std::string& key, std::int64_t nowMs, int n = 1);
    // The wait `hit` would answer, without counting.
    std::int64_t wait(const std::string& key, std::int64_t nowMs);

private:
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    Window& currentLocked(const std::string& key, std::int64_t nowMs);
    void purgeLocked(std::int64_t nowMs);

    int limit_;
    std::int64_t windowMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
    std::size_t hitsSincePurge_ = 0;
};

}  // namespace lumo::guard
