/*
 * Builds the tray description that TrayController::start hands to the platform.
 */
#include "core/tray/tray_menu.hpp"

namespace lumo {

platform::TrayDefinition trayDefinition(std::string normalPng, std::string markedPng) {
    using Kind = platform::TrayMenuItem::Kind;
    // onMenuItem compares these ids literally, so change both together. Separators have an empty
    // id, and the notifications item starts out checked.
    return {
        .id = kTrayId,
        .tooltip = kTrayTooltip,
        .normalPng = std::move(normalPng),
        .markedPng = std::move(markedPng),
        .menu =
            {
                {"show", "显示主窗口"},
                {"hide", "隐藏到托盘"},
                {"", "", Kind::Separator},
                {"check-update", "检查更新"},
                {"notifications", "消息通知", Kind::Check, true},
                {"", "", Kind::Separator},
                {"about", "关于Lumo IM+"},
                {"quit", "退出"},
            },
    };
}

}  // namespace lumo
