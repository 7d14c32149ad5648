#pragma once

#include <string>
#include <string_view>

namespace lumo::http {

// Content type by file extension (case-insensitive); octet-stream when unknown.
std::string mimeType(std::string_view fileName);

}  // namespace lumo::http
