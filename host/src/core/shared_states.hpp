#pragma once
// State that lives for the whole process, created once in the set-up step and handed
// to the commands that name it. Only the capture and sound states take a lock, and
// no code holds two of these locks at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/platform.hpp"

namespace lumo {

struct TrayFlashState {
    std::atomic<bool> flashing{false};
};

struct TrayNotificationFlag {
    std::atomic<bool> enabled{true};
};

struct UpdateDownloadState {
    std::atomic<bool> running{false};
    std::atomic<bool> cancelRequested{false};
};

struct CapturedScreen {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> png;
};

struct ScreenCaptureState {
    std::mutex mutex;
    std::optional<CapturedScreen> last;
};

struct SoundPlaybackState {
    std::mutex mutex;
    std::unique_ptr<platform::SoundPlayback> player;
};

struct SharedStates {
    TrayFlashState trayFlash;
    TrayNotificationFlag trayNotification;
    UpdateDownloadState updateDownload;
    ScreenCaptureState screenCapture;
    SoundPlaybackState soundPlayback;
};

}  // namespace lumo
