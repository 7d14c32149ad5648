#pragma once
// What the host does when a top-level window gains focus, is asked to close or is destroyed.

#include <string>

#include "core/shared_states.hpp"
#include "platform/platform.hpp"

namespace lumo {

// Closes the child web views placed in window `label` (never a view that carries that label itself).
void closeChildViews(platform::Platform& platform, const std::string& label);

// Hides a window. The last visible main window is minimised instead while no tray shows the icon:
// nothing could bring it back otherwise.
void hideToTray(platform::Platform& platform, const std::string& label);

platform::CloseAction applyWindowRules(platform::Platform& platform, TrayFlashState& trayFlash,
                                       const platform::WindowEvent& event);

}  // namespace lumo
