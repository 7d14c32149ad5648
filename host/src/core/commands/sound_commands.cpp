/*
 * Plays and stops the message and call sounds through one shared player slot in the App's states.
 * Starting a sound empties the slot, copies the stored MP3 to the private cache directory, starts
 * the platform's player on that file and puts it in the slot. The commands need setup() to have
 * run, since it creates those states.
 */
#include <memory>
#include <mutex>
#include <string>

#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "core/sound/sound_files.hpp"

namespace lumo {

namespace {

constexpr const char* kNoNativePlayer = "当前平台使用 WebView 音频播放";

// Takes the player out under the lock and stops it outside, so no other lock is ever held with it.
bool stopPlayback(SoundPlaybackState& state) {
    std::unique_ptr<platform::SoundPlayback> player;
    {
        std::lock_guard lock(state.mutex);
        player = std::move(state.player);
    }
    // The result is computed before the local player is destroyed, and by then the lock has been
    // released.
    return player != nullptr;
}

void play(App& app, const char* name, bool loop) {
    auto& state = app.states().soundPlayback;
    // The old sound ends before the new one is prepared, so a failure further down leaves silence.
    if (stopPlayback(state)) app.trace().write("sound-stop", "replaced");

    std::string path;
    try {
        const auto bytes = app.context().assets.read(std::string("assets/sounds/") + name + ".mp3");
        if (!bytes) throw SoundFileError(std::string("界面文件中没有声音 ") + name);
        path = ensureSoundCopy(app.platform().privateCacheDir(), name, *bytes);
    } catch (const std::exception& e) {
        throw Rejection(std::string("写入临时音频失败：") + e.what());
    }

    std::unique_ptr<platform::SoundPlayback> player;
    try {
        player = app.platform().playSound(path, loop);
    } catch (const platform::PlatformError& e) {
        // The platform's own error goes to the trace, while the page receives a fixed text.
        app.trace().write("sound-unavailable", e.what());
        throw Rejection(kNoNativePlayer);
    }
    // A play that raced in between is replaced; it stops outside the lock.
    std::unique_ptr<platform::SoundPlayback> previous;
    {
        std::lock_guard lock(state.mutex);
        // previous is declared outside the block, so the replaced player is destroyed after the
        // lock is gone.
        previous = std::exchange(state.player, std::move(player));
    }
    app.trace().write("sound-start", name);
}

}  // namespace

void registerSoundCommands(App& app) {
    app.commands().add("play_message_sound", CommandKind::Sync, [&app](const Call&) -> Json {
        play(app, "message", false);
        return nullptr;
    });
    app.commands().add("play_call_sound", CommandKind::Sync, [&app](const Call&) -> Json {
        // Loops until the slot is emptied or refilled, which a message sound does as well.
        play(app, "call", true);
        return nullptr;
    });
    app.commands().add("stop_call_sound", CommandKind::Sync, [&app](const Call&) -> Json {
        if (stopPlayback(app.states().soundPlayback)) app.trace().write("sound-stop", "call");
        return nullptr;
    });
}

}  // namespace lumo
