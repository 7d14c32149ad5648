#pragma once
// The tray icon's fixed identity and menu.

#include <string>

#include "platform/tray.hpp"

namespace lumo {

inline constexpr const char* kTrayId = "zuno-tray";
inline constexpr const char* kTrayTooltip = "Lumo IM+";
inline constexpr const char* kTrayNormalImage = "assets/tray/tray.png";
inline constexpr const char* kTrayMarkedImage = "assets/tray/tray-marked.png";

// The tray with its menu in display order; the two images are PNG bytes.
platform::TrayDefinition trayDefinition(std::string normalPng, std::string markedPng);

}  // namespace lumo
