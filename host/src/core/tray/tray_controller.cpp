/*
 * Turns tray clicks and menu choices into window operations plus broadcasts to the pages, and
 * keeps the icon flashing from a background thread. Background threads do not touch tray or
 * windows themselves: they post jobs to the window thread through the platform. Showing the main
 * windows also clears the flash flag, which the flash thread notices on its next pass. If no main
 * window is listed, a short-lived thread closes leftover browser views, waits briefly and posts
 * the creation of a new one.
 */
#include "core/tray/tray_controller.hpp"

#include <ostream>

#include "core/app.hpp"
#include "core/identity.hpp"
#include "core/tray/flash_loop.hpp"
#include "core/tray/tray_menu.hpp"
#include "core/window_rules.hpp"

namespace lumo {

namespace {

constexpr std::chrono::milliseconds kReopenDelay{60};
constexpr std::string_view kBrowserViewPrefix = "browser_page_";

std::string_view imageName(platform::TrayImage image) {
    return image == platform::TrayImage::Marked ? "marked" : "normal";
}

// Window operations of the tray ignore failures: a window may vanish between listing and acting.
template <typename Op>
void quietly(Op op) {
    try {
        op();
    } catch (const platform::PlatformError&) {
    }
}

}  // namespace

TrayController::TrayController(App& app, std::ostream& err) : app_(app), err_(err) {}

// Only signals the threads; the jthread members join when they are destroyed afterwards.
// Signalling all of them first lets them wind down together instead of one after another.
TrayController::~TrayController() {
    flash_.request_stop();
    for (auto& reopen : reopens_) reopen.thread.request_stop();
}

void TrayController::start() {
    auto& platform = app_.platform();
    const auto& assets = app_.context().assets;
    platform.createTray(
        trayDefinition(assets.read(kTrayNormalImage).value_or(""), assets.read(kTrayMarkedImage).value_or("")),
        {
            .onActivate = [this] { onActivate(); },
            .onMenuItem = [this](const std::string& id) { onMenuItem(id); },
            .onHosted =
                [this](std::string_view host) {
                    app_.trace().write("tray-ready", host);
                    if (host == "xembed") app_.trace().write("tray-embedded", "");
                },
        });
    flash_ = std::jthread(
        [&platform, &trace = app_.trace(), &flag = app_.states().trayFlash.flashing](std::stop_token stop) {
            // Frames go to the window thread and never refer to this controller, which may be gone by then.
            const auto show = [&platform, &trace](platform::TrayImage image) {
                platform.post([&platform, &trace, image] {
                    // The job runs later than it was posted, so the tray may have been removed in
                    // between.
                    if (!platform.hasTray(kTrayId)) return;
                    platform.setTrayImage(kTrayId, image);
                    trace.write("tray-image", imageName(image));
                });
            };
            trayFlashLoop(flag, show, stoppableSleeper(stop));
        });
}

void TrayController::onActivate() {
    showMainWindows();
    app_.bridge().broadcast("win-show", nullptr);
}

// The ids are those set in trayDefinition; an id without a branch is traced and otherwise ignored.
void TrayController::onMenuItem(const std::string& itemId) {
    app_.trace().write("tray-menu", itemId);
    auto& platform = app_.platform();
    auto& bridge = app_.bridge();
    if (itemId == "show") {
        showMainWindows();
        bridge.broadcast("win-show", nullptr);
    } else if (itemId == "hide") {
        for (const auto& window : platform.windows()) {
            if (isMainWindowLabel(window.label)) quietly([&] { platform.hide(window.label); });
        }
        bridge.broadcast("win-hide", nullptr);
    } else if (itemId == "check-update") {
        showMainWindows();
        bridge.broadcast("tray-check-update", nullptr);
    } else if (itemId == "about") {
        showMainWindows();
        bridge.broadcast("tray-about", nullptr);
    } else if (itemId == "notifications") {
        toggleNotifications();
    } else if (itemId == "quit") {
        app_.exit(0);
    }
}

void TrayController::toggleNotifications() {
    auto& flag = app_.states().trayNotification.enabled;
    const bool enabled = !flag.load();
    flag.store(enabled);
    app_.platform().setTrayItemChecked("notifications", enabled);
    app_.bridge().broadcast("notification-setting", enabled);
    if (!enabled) return;
    quietly([&] { app_.platform().notify("Lumo IM+", "桌面消息通知已开启"); });
}

void TrayController::showMainWindows() {
    app_.states().trayFlash.flashing.store(false);
    auto& platform = app_.platform();
    bool found = false;
    for (const auto& window : platform.windows()) {
        if (!isMainWindowLabel(window.label)) continue;
        found = true;
        // Each call is guarded on its own, so a failed show does not skip unminimize or focus. As
        // found is already set, such a failure does not start a re-creation either.
        quietly([&] { platform.show(window.label); });
        quietly([&] { platform.unminimize(window.label); });
        quietly([&] { platform.focus(window.label); });
    }
    if (!found) startReopen();
}

void TrayController::startReopen() {
    // Erasing an entry joins its thread. Only threads that have set done are erased, so the window
    // thread is held up for no more than their last instructions.
    reopens_.remove_if([](const Reopen& r) { return r.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto& platform = app_.platform();
    // Captures the platform, the stream and a copy of the window options, but not this: the posted
    // jobs may run after the controller is destroyed.
    reopens_.push_back(
        {std::jthread([&platform, &err = err_, options = app_.context().mainWindow, done](std::stop_token stop) {
             platform.post([&platform] {
                 for (const auto& view : platform.childViews()) {
                     if (view.label.starts_with(kBrowserViewPrefix)) {
                         quietly([&] { platform.closeChildView(view.label); });
                     }
                 }
             });
             // The pause separates closing the old views from creating the window. A stop during
             // it makes the sleeper return false, and no window is created.
             if (stoppableSleeper(stop)(kReopenDelay)) {
                 platform.post([&platform, &err, options] {
                     try {
                         platform.createWindow(options);
                     } catch (const platform::PlatformError& e) {
                         err << "[tray] 重新打开主窗口失败: " << e.what() << std::endl;
                         return;
                     }
                     quietly([&] { platform.show(options.label); });
                     quietly([&] { platform.focus(options.label); });
                 });
             }
             // Set after a stop as well, so the next startReopen can drop this entry.
             done->store(true);
         }),
         done});
}

}  // namespace lumo
