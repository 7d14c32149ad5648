#pragma once
// One registration function per feature module; each adds that module's bridge commands.

namespace lumo {

class App;

// Extensions, registered in this order.
void registerProcessExtension(App& app);
void registerNotificationExtension(App& app);
void registerOpenerExtension(App& app);

void registerWindowCommands(App& app);
void registerAppInfoCommands(App& app);
void registerSoundCommands(App& app);

// Registers everything above in start-up order.
void registerAllModules(App& app);

}  // namespace lumo
