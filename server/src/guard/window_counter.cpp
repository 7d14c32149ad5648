/*
 * Counts events per key in windows that begin with a key's first event, not at fixed clock times.
 * hit() and wait() share the map under one mutex.
 */
#include "guard/window_counter.hpp"

namespace lumo::guard {

// The caller must hold mutex_. An ended window restarts at nowMs with a count of zero.
WindowCounter::Window& WindowCounter::currentLocked(const std::string& key, std::int64_t nowMs) {
    auto& w = windows_[key];
    if (nowMs - w.start >= windowMs_) w = {nowMs, 0};
    return w;
}

std::int64_t WindowCounter::hit(const std::string& key, std::int64_t nowMs, int n) {
    std::lock_guard lock(mutex_);
    // Keys of one window at most are kept, whatever the number of callers.
    if (++hitsSincePurge_ >= 1024) purgeLocked(nowMs);
    auto& w = currentLocked(key, nowMs);
    // With a limit of 5 and 3 counted, n = 2 fits but n = 3 is refused whole.
    if (w.count + n > limit_) return w.start + windowMs_ - nowMs;
    w.count += n;
    return 0;
}

std::int64_t WindowCounter::wait(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(key);
    if (it == windows_.end() || nowMs - it->second.start >= windowMs_ || it->second.count < limit_) return 0;
    return it->second.start + windowMs_ - nowMs;
}

void WindowCounter::purgeLocked(std::int64_t nowMs) {
    hitsSincePurge_ = 0;
    std::erase_if(windows_, [&](const auto& entry) { return nowMs - entry.second.start >= windowMs_; });
}

}  // namespace lumo::guard
