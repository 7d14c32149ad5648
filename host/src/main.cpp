// lumo-im: the desktop host of Lumo IM+.

#include <cstdlib>
#include <iostream>

#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "core/startup.hpp"
#include "core/trace.hpp"
#include "platform/gtk/gtk_platform.hpp"

// The step lambdas capture locals by reference, which holds because startHost is called while
// main's frame is alive.
int main(int argc, char** argv) {
    lumo::Trace trace = lumo::Trace::fromEnvironment();
    trace.write("process-start", "");
    lumo::StartupSteps steps;
    steps.createContext = [] {
        lumo::Context context = lumo::createContext(lumo::embeddedAssets());
        context.environment = lumo::readHostEnvironment([](const char* name) { return std::getenv(name); });
        return context;
    };
    steps.buildAndRun = [&argc, &argv, &trace](lumo::Context context) {
        trace.write("context-built", "");
        // Declared before the app, which refers to it, so the app is destroyed first.
        std::unique_ptr<lumo::platform::GtkPlatform> platform;
        try {
            platform = std::make_unique<lumo::platform::GtkPlatform>(argc, argv);
        } catch (const lumo::platform::PlatformError& e) {
            // Only a failure to construct the platform is translated to BuildError; exceptions
            // from the app pass through unchanged.
            throw lumo::BuildError(e.what());
        }
        trace.write("display-open", "");
        lumo::App app(*platform, std::move(context), trace);
        // Modules are registered before run() so that they are in place when the app starts.
        lumo::registerAllModules(app);
        return app.run();
    };
    return lumo::startHost(steps, std::cerr);
}
