/*
 * Applies the host's policy to window events by querying the platform and calling back into it.
 * applyWindowRules picks the action, and its result tells the platform whether a requested close
 * may go on.
 */
#include "core/window_rules.hpp"

#include "core/identity.hpp"

namespace lumo {

using platform::CloseAction;
using platform::WindowEventKind;

void closeChildViews(platform::Platform& platform, const std::string& label) {
    // childViews() returns a copy, so closing views inside the loop does not disturb the
    // iteration.
    for (const auto& view : platform.childViews()) {
        if (view.label != label && view.parentLabel == label) platform.closeChildView(view.label);
    }
}

void hideToTray(platform::Platform& platform, const std::string& label) {
    bool visible = false;
    bool otherVisible = false;
    for (const auto& window : platform.windows()) {
        (window.label == label ? visible : otherVisible) |= window.visible;
    }
    // Without a tray, a main window is still hidden if another window is visible, or if it was not
    // visible itself.
    if (isMainWindowLabel(label) && visible && !otherVisible && !platform.trayAvailable()) {
        platform.minimize(label);
    } else {
        platform.hide(label);
    }
}

CloseAction applyWindowRules(platform::Platform& platform, TrayFlashState& trayFlash,
                             const platform::WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::FocusGained: trayFlash.flashing.store(false); break;
        case WindowEventKind::CloseRequested:
            // The last main window goes to the tray instead of ending the process's UI.
            if (isMainWindowLabel(event.label) && platform.windows().size() <= 1) {
                hideToTray(platform, event.label);
                return CloseAction::Cancel;
            }
            closeChildViews(platform, event.label);
            break;
        // Covers windows that go away without a close request.
        case WindowEventKind::Destroyed: closeChildViews(platform, event.label); break;
        default: break;
    }
    return CloseAction::Proceed;
}

}  // namespace lumo
