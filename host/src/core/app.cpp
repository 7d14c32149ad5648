/*
 * Wires the platform's callbacks to the bridge, the window rules and the start-up sequence.
 * start() installs the hooks, builds the shared states, runs the set-up steps and opens the first
 * window; run() then enters the event loop. Window events arrive through onWindowEvent(), which
 * applies the rules first, then start-up work, page notifications and listeners. Page messages go
 * straight to the bridge. The shared states are created in setup(), so it has to run before the
 * first window event is handled.
 */
#include "core/app.hpp"

#include <condition_variable>

#include "core/window_rules.hpp"

namespace lumo {

namespace {

constexpr std::size_t kExecutorThreads = 2;
constexpr const char* kStartMemoryFile = "start.json";

std::string_view eventName(platform::WindowEventKind kind) {
    using K = platform::WindowEventKind;
    switch (kind) {
        case K::Created: return "created";
        case K::Shown: return "shown";
        case K::Hidden: return "hidden";
        case K::FocusGained: return "focus-gained";
        case K::FocusLost: return "focus-lost";
        case K::Resized: return "resized";
        case K::CloseRequested: return "close-requested";
        case K::Destroyed: return "destroyed";
        case K::PageCommitted: return "page-committed";
        case K::PageLoaded: return "page-loaded";
    }
    return "unknown";
}

}  // namespace

// Members are built in the order the class declares them, so executor_ does not exist yet when
// bridge_ receives a reference to it. The bridge may only store that reference during
// construction.
App::App(platform::Platform& platform, Context context, Trace& trace)
    : platform_(platform),
      context_(std::move(context)),
      trace_(trace),
      bridge_(platform, commands_, executor_, makeNonce(), context_.environment.apiBase,
              {.onCommand =
                   [this](const std::string& label, std::string_view command) {
                       trace_.write("invoke", label + " " + std::string(command));
                   },
               .onEmit =
                   [this](std::string_view event, const Json& payload) {
                       trace_.write("page-event", std::string(event) + " " + payload.dump());
                   }}),
      startWindows_(platform, trace),
      executor_(kExecutorThreads) {
    bridge_.registerCommands(commands_);
}

App::~App() {
    // Both stops are requested before any member is destroyed. Commands still running can see
    // stopping() and finish early, which shortens the wait when executor_ goes, and the focus
    // thread is joined while platform_ and the other members are still usable.
    stopping_.request_stop();
    focusLogin_.request_stop();
    if (focusLogin_.joinable()) focusLogin_.join();
}

platform::CloseAction App::onWindowEvent(const platform::WindowEvent& event) {
    using K = platform::WindowEventKind;
    if (event.kind != K::Resized) trace_.write(eventName(event.kind), event.label);
    const auto action = applyWindowRules(platform_, states_->trayFlash, event);
    // Late set-up runs before the listener loop below, so a listener added by a late step already
    // hears the event that triggered it. Adding one from inside that loop would invalidate its
    // iterators.
    if (!windowUp_ && (event.kind == K::Shown || event.kind == K::PageLoaded)) onFirstWindowUp();
    switch (event.kind) {
        case K::FocusGained:
        case K::FocusLost:
            bridge_.sendEvent(event.label, "window-focus", {{"focused", event.kind == K::FocusGained}});
            break;
        case K::Resized: bridge_.sendEvent(event.label, "window-resized", {{"maximized", event.maximized}}); break;
        case K::PageLoaded: pageLoadSettled(event.label, true); break;
        case K::Destroyed:
            startWindows_.onDestroyed(event.label);
            pageLoadSettled(event.label, false);
            break;
        default: break;
    }
    for (const auto& listener : windowEventListeners_) listener(event);
    return action;
}

void App::setup() {
    states_ = std::make_unique<SharedStates>();
    for (auto& step : setupSteps_) step(*this);
}

void App::startFocusLogin() {
    focusLogin_ = std::jthread([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        // The predicate is constantly false, so the wait ends only on timeout or on a stop
        // request. The result tells the caller which: true after a full wait, false once it should
        // give up.
        const Sleeper sleep = [&](std::chrono::milliseconds duration) {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, duration, [] { return false; });
            return !stop.stop_requested();
        };
        focusLoginWindow(platform_, sleep, stop);
    });
}

void App::start() {
    platform_.install({
        .appPageScript =
            [this](const std::string& label) { return bridge_.pageScript(label) + context_.environment.testScript; },
        .onPageMessage = [this](platform::PageMessage message) { bridge_.handle(std::move(message)); },
        .onWindowEvent = [this](const platform::WindowEvent& event) { return onWindowEvent(event); },
        .serveAppFile = [this](std::string_view path) { return context_.assets.serve(path); },
        .onExternalLink =
            [this](const std::string& url) {
                // Links leaving the page go through the same handler as a page's own "opener|open"
                // call, so the same scheme check applies. The call carries an empty window label
                // because no page made it.
                if (const Command* open = commands_.find("opener|open")) {
                    try {
                        open->handler(Call("", {{"url", url}}, {}));
                    } catch (const std::exception&) {
                        // A refused or failed hand-over leaves the page where it is.
                    }
                }
            },
    });
    // The hooks are in place before this, and the first window opens after it, so that window's
    // events find states_ and everything the set-up steps registered.
    setup();
    std::string memoryFile;
    try {
        memoryFile = platform_.appDataDir() + "/" + kStartMemoryFile;
    } catch (const platform::PlatformError&) {
        // Without a data directory every start is a first start.
    }
    // A sign-in window the host opened is shown and focused already; one the page asks for is not yet.
    if (!startWindows_.open(StartMemory(memoryFile), context_.mainWindow, context_.signInWindow)) startFocusLogin();
}

// Several waiters may share one label. One added after the page has loaded is not called at once:
// it waits for the next load or for the window's end.
void App::afterPageLoad(const std::string& label, std::function<void(bool)> done) {
    pageLoadWaiters_.emplace(label, std::move(done));
}

void App::pageLoadSettled(const std::string& label, bool loaded) {
    auto [first, last] = pageLoadWaiters_.equal_range(label);
    // The waiters are moved out and erased before any of them runs, because a step may call
    // afterPageLoad() for the same label. Such a new waiter stays for the next event, and a
    // Destroyed after a PageLoaded does not answer the old ones twice.
    std::vector<std::function<void(bool)>> done;
    for (auto it = first; it != last; ++it) done.push_back(std::move(it->second));
    pageLoadWaiters_.erase(first, last);
    for (auto& step : done) step(loaded);
}

void App::onFirstWindowUp() {
    // Set before the steps run, so a window event raised by one of them cannot start the late
    // set-up again.
    windowUp_ = true;
    startWindows_.onFirstWindowUp();
    for (auto& step : lateSetupSteps_) step(*this);
}

int App::run() {
    start();
    const int code = platform_.run();
    trace_.write("exit", std::to_string(code));
    return code;
}

void App::exit(int code) { platform_.quit(code); }

}  // namespace lumo
