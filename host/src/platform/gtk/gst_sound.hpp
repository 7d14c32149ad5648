#pragma once
// Sound playback through GStreamer (playbin into the PulseAudio-compatible sound server).

#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace lumo::platform {

class GstSound {
public:
    // Window thread. Throws PlatformError when GStreamer, its player or a sound sink is missing.
    std::unique_ptr<SoundPlayback> play(const std::string& filePath, bool loop);

private:
    bool initialised_ = false;
    bool ready_ = false;
};

// $XDG_RUNTIME_DIR/lumo-im, else the user's cache directory + "/lumo-im"; mode 0700, owned by this user.
std::string privateUserDir();

}  // namespace lumo::platform
