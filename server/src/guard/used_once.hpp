#pragma once

// Single-use tickets, remembered until they expire.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumo::guard {

class UsedOnce {
public:
    // True the first time `ticket` is claimed before `expiresAtMs`.
    bool claim(const std::string& ticket, std::int64_t expiresAtMs, std::int64_t nowMs);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::int64_t> used_;  // ticket -> expiry
    std::size_t claimsSincePurge_ = 0;
};

}  // namespace lumo::guard
