#pragma once
// The host application: ties the platform, the bridge, the command table, the window
// rules and the shared states together, and runs start-up in the specified order.

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/bridge.hpp"
#include "core/command_table.hpp"
#include "core/executor.hpp"
#include "core/focus_login.hpp"
#include "core/shared_states.hpp"
#include "core/start/start_windows.hpp"
#include "core/startup.hpp"
#include "core/trace.hpp"
#include "platform/platform.hpp"

namespace lumo {

class App {
public:
    App(platform::Platform& platform, Context context, Trace& trace);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    platform::Platform& platform() { return platform_; }
    const Context& context() const { return context_; }
    CommandTable& commands() { return commands_; }
    Bridge& bridge() { return bridge_; }
    Trace& trace() { return trace_; }
    // Requested when the App is being destroyed, before running commands are waited for:
    // long work (an update download) stops at once instead of holding the exit.
    std::stop_token stopping() const { return stopping_.get_token(); }
    // Exists once the set-up step has run.
    SharedStates& states() { return *states_; }
    StartWindows& startWindows() { return startWindows_; }

    // Later features add their own work to the set-up step here: it runs before the first window.
    void addSetupStep(std::function<void(App&)> step) { setupSteps_.push_back(std::move(step)); }
    // Work the first window need not wait for (the tray): it runs once that window is on screen or
    // its page has loaded, whichever comes first.
    void addLateSetupStep(std::function<void(App&)> step) { lateSetupSteps_.push_back(std::move(step)); }

    // Window thread: `listener` hears every window event after the host's own rules ran (features that
    // keep state per window or per page forget it here).
    void addWindowEventListener(std::function<void(const platform::WindowEvent&)> listener) {
        windowEventListeners_.push_back(std::move(listener));
    }

    // Window thread: `done(true)` once the page of window `label` has loaded, `done(false)` if the
    // window goes first.
    void afterPageLoad(const std::string& label, std::function<void(bool loaded)> done);

    // Installs the hooks, runs the set-up step and opens the first window of the start.
    void start();
    // start(), then the event loop; returns the exit code.
    int run();
    // Ends the event loop with `code`; window thread.
    void exit(int code);

    // Exposed for tests: the window-event handler as the platform calls it.
    platform::CloseAction onWindowEvent(const platform::WindowEvent& event);
    // Exposed for tests: the set-up step (runs once, on the window thread).
    void setup();

private:
    void startFocusLogin();
    void onFirstWindowUp();
    void pageLoadSettled(const std::string& label, bool loaded);

    platform::Platform& platform_;
    Context context_;
    Trace& trace_;
    CommandTable commands_;
    Bridge bridge_;
    std::unique_ptr<SharedStates> states_;
    std::vector<std::function<void(App&)>> setupSteps_;
    std::vector<std::function<void(App&)>> lateSetupSteps_;
    std::vector<std::function<void(const platform::WindowEvent&)>> windowEventListeners_;
    bool windowUp_ = false;
    std::multimap<std::string, std::function<void(bool)>> pageLoadWaiters_;
    StartWindows startWindows_;
    std::jthread focusLogin_;
    std::stop_source stopping_;
    // Last, so it is destroyed first: running commands finish while everything they use still exists.
    Executor executor_;
};

}  // namespace lumo
