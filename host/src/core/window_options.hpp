#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace lumo {

// Builds window options from the page's `windowConfig` record; absent fields keep the defaults.
platform::WindowOptions windowOptionsFromJson(const nlohmann::json& options);

// Turns a page-given window URL into an app-scheme URL; anything pointing elsewhere is refused.
std::string resolveAppUrl(std::string_view url);

nlohmann::json toJson(const platform::WindowState& state);
nlohmann::json toJson(const platform::Monitor& monitor);

}  // namespace lumo
