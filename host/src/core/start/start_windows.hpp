#pragma once
// The windows of a start. When the last start ended at the sign-in window, that window opens at once
// and the hidden main window follows once it is on screen; the main page then reports what it found,
// which either confirms the sign-in window (the main window retires) or overrules it (the sign-in
// window closes and the page shows its own window). Otherwise the hidden main window opens alone and
// its page asks for the sign-in window itself.

#include <string>

#include "core/start/start_memory.hpp"
#include "core/trace.hpp"
#include "platform/platform.hpp"

namespace lumo {

class StartWindows {
public:
    StartWindows(platform::Platform& platform, Trace& trace);

    // Window thread, once: opens the first window of this start. Returns whether that is the sign-in
    // window, shown and focused already.
    bool open(StartMemory memory, const platform::WindowOptions& mainWindow, const platform::WindowOptions& signIn);
    // Window thread: the first window is on screen or its page has loaded.
    void onFirstWindowUp();
    // Window thread: a window is gone.
    void onDestroyed(const std::string& label);
    // Window thread: the page of the configured main window found whether this start ends at the
    // sign-in window. Returns whether the sign-in window opened for this start stands for that
    // finding; the main window is then retired.
    bool onStartPageFound(bool endsAtSignIn);

private:
    bool exists(const std::string& label) const;

    platform::Platform& platform_;
    Trace& trace_;
    StartMemory memory_{""};
    platform::WindowOptions mainWindow_;
    std::string signInLabel_;
    // The sign-in window went first and the main page has not reported yet.
    bool awaitingMainPage_ = false;
    bool mainOpened_ = false;
};

}  // namespace lumo
