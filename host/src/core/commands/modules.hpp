#pragma once
// One registration function per feature module; each adds that module's bridge commands.

#include <iostream>

namespace lumo {

class App;

// Extensions, registered in this order.
void registerProcessExtension(App& app);
void registerNotificationExtension(App& app);
void registerOpenerExtension(App& app);

void registerWindowCommands(App& app);
void registerAppInfoCommands(App& app);
// The tray set-up step and the tray commands; `err` gets the tray's one diagnostic line.
void registerTray(App& app, std::ostream& err = std::cerr);

// Not a command: the set-up step that names the application and its window icon on the desktop.
void registerAppIcon(App& app);

// The update check, the signed download and its cancel.
void registerUpdateCommands(App& app);

void registerSoundCommands(App& app);

// Native video views of calls over the caller's page.
void registerVideoViewCommands(App& app);
// The calls engine's commands (all but the native video views).
void registerRtcCommands(App& app);

// Registers everything above in start-up order.
void registerAllModules(App& app);

}  // namespace lumo
