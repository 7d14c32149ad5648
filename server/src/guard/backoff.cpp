/*
 * Keeps a failure count and an earliest next try for each key, all under one mutex. Callers ask
 * wait() first, then report the outcome through failed() or succeeded().
 */
#include "guard/backoff.hpp"

#include <algorithm>

namespace lumo::guard {

std::int64_t Backoff::wait(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    return std::max<std::int64_t>(0, it->second.nextTry - nowMs);
}

void Backoff::failed(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // Purging comes before the lookup, since it could erase the entry that e refers to.
    if (++failuresSincePurge_ >= 1024) purgeLocked(nowMs);
    auto& e = entries_[key];
    if (e.failures > 0 && nowMs - e.lastFailure > 2 * maxDelayMs_) e = {};
    ++e.failures;
    e.lastFailure = nowMs;
    int over = e.failures - freeFailures_;
    if (over <= 0) return;
    // With 3 free failures, the sixth gives over = 3 and 1000 << 2 = 4000 ms.
    std::int64_t delay =
        over > 30 ? maxDelayMs_ : std::min<std::int64_t>(maxDelayMs_, std::int64_t{1000} << (over - 1));
    e.nextTry = nowMs + delay;
}

void Backoff::succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

void Backoff::purgeLocked(std::int64_t nowMs) {
    failuresSincePurge_ = 0;
    std::erase_if(entries_, [&](const auto& entry) { return nowMs - entry.second.lastFailure > 2 * maxDelayMs_; });
}

}  // namespace lumo::guard
