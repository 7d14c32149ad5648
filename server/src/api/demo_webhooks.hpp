#pragma once

#include <string>

#include "api/envelope.hpp"

namespace lumo::api {

// What the demo accounts' webhook answers to a text ("text") or a menu code ("menu").
json demoOfficialReply(const std::string& action, const std::string& content);

}  // namespace lumo::api
