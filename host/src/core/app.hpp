#pragma once
// The host application: ties the platform, the bridge, the command table, the window
// rules and the shared states together, and runs start-up in the specified order.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/bridge.hpp"
#include "core/command_table.hpp"
#include "core/executor.hpp"
#include "core/focus_login.hpp"
#include "core/shared_states.hpp"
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
    // Exists once the set-up step has run.
    SharedStates& states() { return *states_; }

    // Later features (tray, ...) add their own work to the set-up step here.
    void addSetupStep(std::function<void(App&)> step) { setupSteps_.push_back(std::move(step)); }

    // Installs the hooks, runs the set-up step and creates the configured main window.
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
    platform::Platform& platform_;
    Context context_;
    Trace& trace_;
    CommandTable commands_;
    Bridge bridge_;
    std::unique_ptr<SharedStates> states_;
    std::vector<std::function<void(App&)>> setupSteps_;
    std::jthread focusLogin_;
    // Last, so it is destroyed first: running commands finish while everything they use still exists.
    Executor executor_;
};

}  // namespace lumo
