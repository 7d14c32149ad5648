#include "core/focus_login.hpp"

#include <future>
#include <memory>

namespace lumo {

namespace {

constexpr const char* kLoginLabel = "main_login";

// Shows and focuses the sign-in window when it exists; runs on the window thread.
bool showLoginIfPresent(platform::Platform& platform) {
    for (const auto& window : platform.windows()) {
        if (window.label != kLoginLabel) continue;
        try {
            platform.show(kLoginLabel);
            platform.focus(kLoginLabel);
        } catch (const platform::PlatformError&) {
            // It was found; a failed show leaves it to the UI.
        }
        return true;
    }
    return false;
}

}  // namespace

bool focusLoginWindow(platform::Platform& platform, const Sleeper& sleep, std::stop_token stop) {
    for (int attempt = 0; attempt < kFocusLoginAttempts; ++attempt) {
        if (!sleep(kFocusLoginInterval) || stop.stop_requested()) return false;
        auto found = std::make_shared<std::promise<bool>>();
        auto answer = found->get_future();
        platform.post([&platform, found] { found->set_value(showLoginIfPresent(platform)); });
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (stop.stop_requested()) return false;
        }
        if (answer.get()) return true;
    }
    return false;
}

}  // namespace lumo
