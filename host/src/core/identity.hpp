#pragma once
// What is compiled into the host about itself: identity and the windows it opens on its own.

#include <string_view>

#include "platform/platform.hpp"

namespace lumo {

struct Identity {
    std::string_view identifier;
    std::string_view productName;
    std::string_view version;
};

inline constexpr Identity kIdentity{"com.quorvix.zuno", "Lumo", "3.2.0"};

using platform::kAppOrigin;
using platform::kAppScheme;

// The window the shell creates at start, before any UI code runs.
inline platform::WindowOptions mainWindowOptions() {
    platform::WindowOptions o;
    o.label = "main";
    o.title = "Lumo IM+";
    o.url = "lumo://app/index.html";
    o.width = 1080;
    o.height = 760;
    o.minWidth = 880;
    o.minHeight = 620;
    o.center = true;
    o.resizable = true;
    o.decorations = false;
    o.fileDropEnabled = false;
    o.visible = false;
    return o;
}

// The sign-in window as the UI asks for it (SIGN_IN_WINDOW in ui/shell/windowRequests.ts, over the
// UI's window defaults); the host opens it itself at a start that is known to end there.
inline platform::WindowOptions signInWindowOptions() {
    platform::WindowOptions o;
    o.label = "main_login";
    o.title = "登录 - Lumo IM+";
    o.url = "lumo://app/login";
    o.width = 400;
    o.height = 620;
    o.center = true;
    o.resizable = false;
    o.decorations = false;
    o.alwaysOnTop = true;
    o.fileDropEnabled = false;
    o.visible = false;
    return o;
}

// Main windows are told apart by this substring everywhere (host and UI).
inline bool isMainWindowLabel(std::string_view label) { return label.find("main") != std::string_view::npos; }

}  // namespace lumo
