#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "core/window_options.hpp"
#include "core/window_rules.hpp"

namespace lumo {

namespace {

using WindowOp = void (platform::Platform::*)(const std::string&);

// Window operations address a window by label; without one they act on the caller's window.
std::string targetLabel(const Call& call) { return call.optionalArg<std::string>("label").value_or(call.window()); }

// Searches the current window list and returns a copy of the first match. The copy is a snapshot:
// it does not follow later changes to the window.
std::optional<platform::WindowState> stateOf(platform::Platform& platform, const std::string& label) {
    for (auto& state : platform.windows()) {
        if (state.label == label) return state;
    }
    return std::nullopt;
}

// Also serves as a plain existence check: several handlers below call it for the rejection alone
// and ignore the state it returns.
platform::WindowState requireState(platform::Platform& platform, const std::string& label) {
    auto state = stateOf(platform, label);
    if (!state) throw Rejection("窗口不存在：" + label);
    return *state;
}

}  // namespace

void registerWindowCommands(App& app) {
    auto& commands = app.commands();
    auto& platform = app.platform();

    // Resolves once the window's page has loaded. A web view shown before that holds the window thread
    // until WebKitGTK (2.50) stops waiting for its first paint, 500 ms, because the page's files are
    // served on that same thread; the window that asked stays live meanwhile.
    commands.add("window|create", CommandKind::Sync, [&app, &platform](const Call& call) -> Json {
        const auto options = windowOptionsFromJson(call.arg<Json>("options"));
        if (stateOf(platform, options.label)) throw Rejection("窗口创建失败：窗口已存在 " + options.label);
        try {
            platform.createWindow(options);
        } catch (const platform::PlatformError& e) {
            throw Rejection(std::string("窗口创建失败：") + e.what());
        }
        app.afterPageLoad(options.label, [reply = call.later()](bool loaded) {
            if (loaded) {
                reply.resolve(nullptr);
            } else {
                reply.reject("窗口创建失败：窗口在页面载入前关闭");
            }
        });
        return nullptr;
    });

    commands.add("window|list", CommandKind::Sync, [&platform](const Call&) -> Json {
        Json list = Json::array();
        for (const auto& state : platform.windows()) list.push_back(toJson(state));
        return list;
    });

    commands.add("window|state", CommandKind::Sync,
                 [&platform](const Call& call) -> Json { return toJson(requireState(platform, targetLabel(call))); });

    const std::pair<const char*, WindowOp> simple[] = {
        {"window|show", &platform::Platform::show},
        {"window|minimize", &platform::Platform::minimize},
        {"window|unminimize", &platform::Platform::unminimize},
        {"window|maximize", &platform::Platform::maximize},
        {"window|unmaximize", &platform::Platform::unmaximize},
        {"window|set_focus", &platform::Platform::focus},
        {"window|center", &platform::Platform::center},
        {"window|close", &platform::Platform::requestClose},
    };
    for (const auto& [name, op] : simple) {
        commands.add(name, CommandKind::Sync, [&platform, op](const Call& call) -> Json {
            const auto label = targetLabel(call);
            requireState(platform, label);
            (platform.*op)(label);
            return nullptr;
        });
    }

    commands.add("window|hide", CommandKind::Sync, [&platform](const Call& call) -> Json {
        const auto label = targetLabel(call);
        requireState(platform, label);
        hideToTray(platform, label);
        return nullptr;
    });

    commands.add("window|toggle_maximize", CommandKind::Sync, [&platform](const Call& call) -> Json {
        const auto state = requireState(platform, targetLabel(call));
        if (state.maximized) {
            platform.unmaximize(state.label);
        } else {
            platform.maximize(state.label);
        }
        return nullptr;
    });

    commands.add("window|set_always_on_top", CommandKind::Sync, [&platform](const Call& call) -> Json {
        const auto label = targetLabel(call);
        requireState(platform, label);
        platform.setAlwaysOnTop(label, call.arg<bool>("value"));
        return nullptr;
    });

    commands.add("window|start_drag", CommandKind::Sync, [&platform](const Call& call) -> Json {
        const auto label = targetLabel(call);
        requireState(platform, label);
        return platform.startDrag(label);
    });

    // The start page (the configured main window's) tells what it found: whether this start ends at the
    // sign-in window. Resolves whether the sign-in window the host opened for it stands; this window
    // then closes and the page does nothing more.
    commands.add("start|outcome", CommandKind::Sync, [&app](const Call& call) -> Json {
        if (call.window() != app.context().mainWindow.label) throw Rejection("启动结果只由主窗口报告");
        return app.startWindows().onStartPageFound(call.arg<bool>("endsAtSignIn"));
    });

    commands.add("window|current_monitor", CommandKind::Sync, [&platform](const Call& call) -> Json {
        const auto label = targetLabel(call);
        requireState(platform, label);
        const auto monitor = platform.currentMonitor(label);
        return monitor ? toJson(*monitor) : Json(nullptr);
    });
}

}  // namespace lumo
