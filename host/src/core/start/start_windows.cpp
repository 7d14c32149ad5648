#include "core/start/start_windows.hpp"

namespace lumo {

StartWindows::StartWindows(platform::Platform& platform, Trace& trace) : platform_(platform), trace_(trace) {}

bool StartWindows::open(StartMemory memory, const platform::WindowOptions& mainWindow,
                        const platform::WindowOptions& signIn) {
    memory_ = std::move(memory);
    mainWindow_ = mainWindow;
    signInLabel_ = signIn.label;
    if (!memory_.endsAtSignIn()) {
        trace_.write("start", "main-first");
        mainOpened_ = true;
        platform_.createWindow(mainWindow_);
        return false;
    }
    trace_.write("start", "sign-in-first");
    platform::WindowOptions shown = signIn;
    shown.visible = true;
    awaitingMainPage_ = true;
    try {
        platform_.createWindow(shown);
    } catch (const platform::PlatformError&) {
        // The main page asks for the sign-in window itself, as it does when this one is not there.
        awaitingMainPage_ = false;
        mainOpened_ = true;
        platform_.createWindow(mainWindow_);
        return false;
    }
    try {
        platform_.focus(signInLabel_);
    } catch (const platform::PlatformError&) {
        // Shown without the focus is still the sign-in window.
    }
    return true;
}

void StartWindows::onFirstWindowUp() {
    // The main window's page decides where this start really ends; it waits until the sign-in window
    // is on screen, so that creating its view does not hold that window back.
    if (mainOpened_) return;
    mainOpened_ = true;
    try {
        platform_.createWindow(mainWindow_);
    } catch (const platform::PlatformError&) {
        // Without it this start stays at the sign-in window, which is where it was going.
        awaitingMainPage_ = false;
    }
}

void StartWindows::onDestroyed(const std::string& label) {
    if (label == mainWindow_.label) awaitingMainPage_ = false;
}

bool StartWindows::onStartPageFound(bool endsAtSignIn) {
    memory_.remember(endsAtSignIn);
    trace_.write("start-page", endsAtSignIn ? "sign-in" : "main");
    if (!awaitingMainPage_) return false;
    awaitingMainPage_ = false;
    // The user may have closed the sign-in window already: the page then opens a new one.
    if (!exists(signInLabel_)) return false;
    if (endsAtSignIn) {
        platform_.requestClose(mainWindow_.label);
        return true;
    }
    // Wrongly remembered: the page shows its own window; a sign-in window next to it would be wrong.
    platform_.requestClose(signInLabel_);
    return false;
}

bool StartWindows::exists(const std::string& label) const {
    for (const auto& window : platform_.windows()) {
        if (window.label == label) return true;
    }
    return false;
}

}  // namespace lumo
