/*
 * Alternates two tray images while a shared flag is set and polls the flag while it is clear; both
 * pauses go through a sleeper whose false result ends the loop.
 */
#include "core/tray/flash_loop.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace lumo {

void trayFlashLoop(const std::atomic<bool>& flashing, const std::function<void(platform::TrayImage)>& show,
                   const Sleeper& sleep) {
    using platform::TrayImage;
    for (;;) {
        bool markedShowing = false;
        while (flashing.load()) {
            show(markedShowing ? TrayImage::Normal : TrayImage::Marked);
            markedShowing = !markedShowing;
            if (!sleep(kTrayFrameInterval)) return;
        }
        // The flag can clear while the marked frame is up, so that frame is undone here.
        if (markedShowing) show(TrayImage::Normal);
        if (!sleep(kTrayIdleInterval)) return;
    }
}

Sleeper stoppableSleeper(std::stop_token stop) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable_any wake;
    };
    // A mutex cannot be copied, so copies of the closure share one Wait.
    return [stop, wait = std::make_shared<Wait>()](std::chrono::milliseconds duration) {
        std::unique_lock lock(wait->mutex);
        wait->wake.wait_for(lock, stop, duration, [] { return false; });
        return !stop.stop_requested();
    };
}

}  // namespace lumo
