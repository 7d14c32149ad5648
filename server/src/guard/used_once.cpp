#include "guard/used_once.hpp"

namespace lumo::guard {

bool UsedOnce::claim(const std::string& ticket, std::int64_t expiresAtMs, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // An expired ticket is refused by its own check, so it need not be remembered.
    if (++claimsSincePurge_ >= 256) {
        claimsSincePurge_ = 0;
        std::erase_if(used_, [&](const auto& entry) { return entry.second < nowMs; });
    }
    return used_.emplace(ticket, expiresAtMs).second;
}

}  // namespace lumo::guard
