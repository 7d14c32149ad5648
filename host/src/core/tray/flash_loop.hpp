#pragma once
// The tray flash thread: while the flash flag is set the icon alternates between the marked and the
// normal image; a stop always leaves the normal image.

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>

#include "core/focus_login.hpp"
#include "platform/tray.hpp"

namespace lumo {

inline constexpr std::chrono::milliseconds kTrayFrameInterval{450};
inline constexpr std::chrono::milliseconds kTrayIdleInterval{300};

// Runs until `sleep` reports that the host is stopping. `show` is called from this thread;
// it hands the frame to the window thread.
void trayFlashLoop(const std::atomic<bool>& flashing, const std::function<void(platform::TrayImage)>& show,
                   const Sleeper& sleep);

// A Sleeper for a jthread: waits for the duration unless `stop` is requested first.
Sleeper stoppableSleeper(std::stop_token stop);

}  // namespace lumo
