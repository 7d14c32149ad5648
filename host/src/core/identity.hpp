#pragma once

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

// Main windows are told apart by this substring everywhere (host and UI).
inline bool isMainWindowLabel(std::string_view label) { return label.find("main") != std::string_view::npos; }

}  // namespace lumo
