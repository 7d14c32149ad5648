#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::http {

// Percent-decoding; `plusIsSpace` follows form encoding (queries), not paths.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

std::string percentEncode(std::string_view text);

using Query = std::map<std::string, std::string, std::less<>>;

// Later duplicates win; undecodable pairs are skipped.
Query parseQuery(std::string_view query);

struct Target {
    std::string path;      // decoded
    std::string rawQuery;  // as sent, without '?'
};

// Non-empty segments between slashes.
std::vector<std::string_view> splitPath(std::string_view path);

// Splits a request target; nullopt when the path cannot be decoded.
std::optional<Target> splitTarget(std::string_view target);

}  // namespace lumo::http
