#pragma once

#include <string>

namespace lumo {

// Defines window.__LUMO_INTERNALS__, window.__LUMO__ and window.isLumoHost (see docs/bridge.md).
std::string bridgeScript(const std::string& transport, const std::string& label, const std::string& nonce);

// Hands link clicks that leave the app (target _blank, or Ctrl/Shift held) to the system.
std::string openerClickScript();

}  // namespace lumo
