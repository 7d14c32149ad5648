#pragma once
// Start-up helper: once the UI has created the sign-in window, make sure it is shown and focused.

#include <chrono>
#include <functional>
#include <stop_token>

#include "platform/platform.hpp"

namespace lumo {

inline constexpr int kFocusLoginAttempts = 10;
inline constexpr std::chrono::milliseconds kFocusLoginInterval{500};

// Waits for the given time; returns false when the host is stopping.
using Sleeper = std::function<bool(std::chrono::milliseconds)>;

// Runs on its own thread. Each lookup is dispatched onto the window thread.
// Returns whether the sign-in window was found.
bool focusLoginWindow(platform::Platform& platform, const Sleeper& sleep, std::stop_token stop);

}  // namespace lumo
