#pragma once
// The image a page hands over for a desktop notification, as a data URL.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

inline constexpr std::size_t kMaxNotifyImageBytes = 256 * 1024;

// The bytes of a base64 "data:image/png" or "data:image/jpeg" URL whose content is such an image
// of at most kMaxNotifyImageBytes; nothing for anything else.
std::optional<std::string> notifyImageFromDataUrl(std::string_view url);

}  // namespace lumo
