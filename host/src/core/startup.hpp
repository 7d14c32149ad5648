#pragma once
// Process start-up: the application context is produced on a thread with a large stack,
// then the application is built and run with it. Fatal failures end the process.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <stdexcept>

#include "core/assets.hpp"
#include "core/host_environment.hpp"
#include "core/identity.hpp"

namespace lumo {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
inline constexpr int kFatalExitCode = 101;

// Everything the application is built from: what is compiled in, plus the start-up environment.
struct Context {
    Identity identity;
    platform::WindowOptions mainWindow;
    platform::WindowOptions signInWindow;
    AssetCatalog assets;
    HostEnvironment environment;
};

// Checks the embedded UI build and assembles the context; throws std::runtime_error naming the cause.
Context createContext(AssetTable assets);

// Thrown when the application cannot be built (no display, web engine set-up failed...).
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StartupSteps {
    std::function<Context()> createContext;
    // Builds the application and runs its event loop; returns the exit code. Throws BuildError.
    std::function<int(Context)> buildAndRun;
    std::size_t contextStackSize = kContextStackSize;
};

// Runs `work` on a new thread with the given stack size and waits for it.
// Returns false when the thread cannot be created.
bool runWithStack(std::size_t stackSize, const std::function<void()>& work);

int startHost(const StartupSteps& steps, std::ostream& err);

}  // namespace lumo
