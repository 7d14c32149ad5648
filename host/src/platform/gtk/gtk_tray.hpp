#pragma once
// The tray icon on a Linux desktop: a StatusNotifierItem over D-Bus while a watcher
// (org.kde.StatusNotifierWatcher) is on the session bus, else an XEmbed system-tray icon.
// Both show the same GTK menu. Window thread only.

#include <memory>
#include <string>

#include "platform/tray.hpp"

namespace lumo::platform {

class GtkTray {
public:
    GtkTray(const TrayDefinition& definition, TrayHooks hooks);
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    const std::string& id() const;
    void setImage(TrayImage image);
    void setItemChecked(const std::string& itemId, bool checked);
    // The tooltip names the unread total; the launcher entry shows it as a count.
    void setUnread(int count);
    // Whether a tray host shows the icon now.
    bool hosted() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace lumo::platform
