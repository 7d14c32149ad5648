#include "core/app.hpp"
#include "core/commands/modules.hpp"

namespace lumo {

namespace {

// The name the package gives the executable, its menu entry and its themed icon.
constexpr const char* kDesktopName = "lumo-im";
// The UI's logo, drawn by the same script as the package's icons.
constexpr const char* kLogoAsset = "assets/logo.d6607b4f.png";

}  // namespace

void registerAppIcon(App& app) {
    app.addSetupStep([](App& self) {
        self.platform().setAppIcon(kDesktopName, self.context().assets.read(kLogoAsset).value_or(""));
    });
}

}  // namespace lumo
