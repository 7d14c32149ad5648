// lumo-im: the desktop host of Lumo IM+.

#include <iostream>

#include "core/commands/modules.hpp"
#include "core/app.hpp"
#include "core/startup.hpp"
#include "core/trace.hpp"
#include "platform/gtk/gtk_platform.hpp"

int main(int argc, char** argv) {
  lumo::StartupSteps steps;
  steps.createContext = [] { return lumo::createContext(lumo::embeddedAssets()); };
  steps.buildAndRun = [&argc, &argv](lumo::Context context) {
    std::unique_ptr<lumo::platform::GtkPlatform> platform;
    try {
      platform = std::make_unique<lumo::platform::GtkPlatform>(argc, argv);
    } catch (const lumo::platform::PlatformError& e) {
      throw lumo::BuildError(e.what());
    }
    lumo::Trace trace = lumo::Trace::fromEnvironment();
    lumo::App app(*platform, std::move(context), trace);
    lumo::registerAllModules(app);
    return app.run();
  };
  return lumo::startHost(steps, std::cerr);
}
