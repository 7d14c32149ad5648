/*
 * Registers commands for process control, notifications, opening links and the app version, and
 * calls the registration of the other modules. The handlers hold the App by reference and live in
 * its own command table. Platform failures in notifying and opening become a Rejection, so the
 * page receives a readable text.
 */
#include <array>
#include <string_view>

#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "core/notify_image.hpp"

namespace lumo {

void registerProcessExtension(App& app) {
    app.commands().add("process|exit", CommandKind::Sync, [&app](const Call& call) -> Json {
        app.exit(call.optionalArg<int>("code").value_or(0));
        return nullptr;
    });
    app.commands().add("process|restart", CommandKind::Sync, [&app](const Call&) -> Json {
        // The relaunch is requested before the exit; if it throws, exit() is not reached and the
        // app keeps running.
        app.platform().relaunch();
        app.exit(0);
        return nullptr;
    });
}

void registerNotificationExtension(App& app) {
    app.commands().add("notification|permission", CommandKind::Sync, [&app](const Call&) -> Json {
        return app.platform().notificationsAvailable() ? "granted" : "denied";
    });
    app.commands().add("notification|notify", CommandKind::Sync, [&app](const Call& call) -> Json {
        const auto title = call.arg<std::string>("title");
        const auto body = call.optionalArg<std::string>("body").value_or("");
        // An icon that is not a small PNG or JPEG data URL is left out; the notification still goes.
        const auto image = notifyImageFromDataUrl(call.optionalArg<std::string>("icon").value_or(""));
        try {
            if (image) {
                app.platform().notifyWithImage(title, body, *image);
            } else {
                app.platform().notify(title, body);
            }
        } catch (const platform::PlatformError& e) {
            throw Rejection(std::string("通知发送失败：") + e.what());
        }
        return nullptr;
    });
}

namespace {

bool openable(std::string_view url) {
    static constexpr std::array<std::string_view, 5> kSchemes{"http://", "https://", "mailto:", "tel:", "file://"};
    for (auto scheme : kSchemes) {
        if (url.starts_with(scheme) && url.size() > scheme.size()) return true;
    }
    return false;
}

}  // namespace

void registerOpenerExtension(App& app) {
    // App::start() also calls this handler directly for external links, with an empty window
    // label, so it must not depend on call.window().
    app.commands().add("opener|open", CommandKind::Sync, [&app](const Call& call) -> Json {
        const auto url = call.arg<std::string>("url");
        if (!openable(url)) throw Rejection("打开失败：不支持的地址 " + url);
        try {
            app.platform().openExternal(url);
        } catch (const platform::PlatformError& e) {
            throw Rejection(std::string("打开失败：") + e.what());
        }
        return nullptr;
    });
}

void registerAppInfoCommands(App& app) {
    app.commands().add("get_app_version", CommandKind::Sync,
                       [&app](const Call&) -> Json { return std::string(app.context().identity.version); });
}

// Call this once per App, because adding a command name twice throws std::logic_error. Set-up
// steps run in the order they were added, so the order of these calls decides the order of that
// work. It has to happen before App::start(), which runs the steps.
void registerAllModules(App& app) {
    registerProcessExtension(app);
    registerNotificationExtension(app);
    registerOpenerExtension(app);
    registerWindowCommands(app);
    registerAppInfoCommands(app);
    registerAppIcon(app);
    registerTray(app);
    registerUpdateCommands(app);
    registerSoundCommands(app);
    registerVideoViewCommands(app);
    registerRtcCommands(app);
}

}  // namespace lumo
