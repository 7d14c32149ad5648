/*
 * Starts the tray in a late set-up step, whose closure holds the controller, and lets pages set
 * the shared flashing flag and the badge count; neither command calls the controller itself.
 */
#include <algorithm>
#include <memory>

#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "core/tray/tray_controller.hpp"

namespace lumo {

void registerTray(App& app, std::ostream& err) {
    auto tray = std::make_shared<TrayController>(app, err);
    app.addLateSetupStep([tray](App&) { tray->start(); });
    app.commands().add("set_tray_flash", CommandKind::Sync, [&app](const Call& call) -> Json {
        app.states().trayFlash.flashing.exchange(call.arg<bool>("flashing"));
        return nullptr;
    });
    app.commands().add("window|set_badge_count", CommandKind::Sync, [&app](const Call& call) -> Json {
        // Negative counts become 0: -3 is sent as 0.
        app.platform().setBadgeCount(std::max(0, call.arg<int>("count")));
        return nullptr;
    });
}

}  // namespace lumo
