#pragma once
// What the core asks of the desktop's notification-area icon: one icon with a fixed menu.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::platform {

struct TrayMenuItem {
    enum class Kind { Item, Check, Separator };
    std::string id;
    std::string label;
    Kind kind = Kind::Item;
    bool checked = false;
};

struct TrayDefinition {
    std::string id;
    std::string tooltip;
    std::string normalPng;  // also the image the icon starts with
    std::string markedPng;
    std::vector<TrayMenuItem> menu;
};

// Called on the window thread.
struct TrayHooks {
    std::function<void()> onActivate;  // primary click on the icon
    std::function<void(const std::string& itemId)> onMenuItem;
    // A tray host now shows the icon: "xembed" (system tray) or "sni" (StatusNotifierItem watcher).
    std::function<void(std::string_view host)> onHosted;
};

enum class TrayImage { Normal, Marked };

}  // namespace lumo::platform
