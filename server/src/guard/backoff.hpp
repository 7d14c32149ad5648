#pragma once

// Growing waits after repeated failures, per key.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumo::guard {

// The first `freeFailures` failures cost nothing; each one after them doubles
// the wait before the key may try again (1 s, 2 s, 4 s, ... up to `maxDelayMs`).
// A success, or a quiet spell of twice the longest wait, starts the key afresh.
class Backoff {
public:
    Backoff(int freeFailures, std::int64_t maxDelayMs) : freeFailures_(freeFailures), maxDelayMs_(maxDelayMs) {}

    // Milliseconds until the key may try again (0: now).
    std::int64_t wait(const std::string& key, std::int64_t nowMs);
    void failed(const std::string& key, std::int64_t nowMs);
    void succeeded(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        std::int64_t lastFailure = 0;
        std::int64_t nextTry = 0;
    };
    void purgeLocked(std::int64_t nowMs);

    int freeFailures_;
    std::int64_t maxDelayMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t failuresSincePurge_ = 0;
};

}  // namespace lumo::guard
