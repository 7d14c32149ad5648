#pragma once

#include <optional>
#include <string>

namespace lumo {

// Defines window.__LUMO_INTERNALS__, window.__LUMO__ and window.isLumoHost (see docs/bridge.md).
// `apiBase` is the service origin pages should use instead of their built-in one, if any.
std::string bridgeScript(const std::string& transport, const std::string& label, const std::string& nonce,
                         const std::optional<std::string>& apiBase);

// Hands link clicks that leave the app (target _blank, or Ctrl/Shift held) to the system.
std::string openerClickScript();

}  // namespace lumo
