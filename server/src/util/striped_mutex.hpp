#pragma once

// A fixed set of mutexes shared out by key, for "one at a time per user/group".

#include <array>
#include <cstdint>
#include <mutex>

namespace lumo::util {

class StripedMutex {
public:
    std::unique_lock<std::mutex> lock(std::int64_t key) {
        return std::unique_lock(stripes_[static_cast<std::size_t>(key) % stripes_.size()]);
    }

private:
    std::array<std::mutex, 64> stripes_;
};

}  // namespace lumo::util
