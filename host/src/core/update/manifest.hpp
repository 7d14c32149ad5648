#pragma once
// The update manifest: what "check_for_update" reads from it and hands to the page (UpdateInfo).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_table.hpp"

namespace lumo::update {

// Platform keys tried in order against the manifest's `platforms` ("linux-x86_64" on this build).
std::vector<std::string> platformKeys();

struct UpdateCheck {
    Json info;  // UpdateInfo, keys exactly as the page reads them
    // The package URL offered (info["url"]) and the signature that came with it.
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

// Throws Rejection with the page's text when the manifest lacks a usable version.
UpdateCheck readManifest(const Json& manifest, std::string_view currentVersion, const std::vector<std::string>& keys);

}  // namespace lumo::update
