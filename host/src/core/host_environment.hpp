#pragma once
// Settings the host takes from its environment at start (see docs/bridge.md):
//   LUMO_API_BASE=<http(s) origin>   the service app pages talk to instead of the built-in one
//   LUMO_HOST_TEST_SCRIPT=<file>     test only: JavaScript run in every app page after the bridge

#include <functional>
#include <optional>
#include <string>

namespace lumo {

struct HostEnvironment {
    std::optional<std::string> apiBase;
    std::string testScript;
};

// `lookup` reads one variable (nullptr when unset). Throws std::runtime_error naming the
// variable when a value is unusable: a start with a wrong service address or a missing
// test script is a mistake, not something to run past.
HostEnvironment readHostEnvironment(const std::function<const char*(const char*)>& lookup);

}  // namespace lumo
