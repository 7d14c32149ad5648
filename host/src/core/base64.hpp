#pragma once
// Base64 as the service and the page write it (original alphabet, padded), decoded by libsodium.

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// nullopt when the text is not base64 of that variant.
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace lumo
