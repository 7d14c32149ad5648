#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/envelope.hpp"
#include "store/records.hpp"

namespace lumo::api {

// Body and parameter readers; each throws BadInput with a Chinese text.
json parseObject(std::string_view body);
// Discarded for malformed text or nesting deeper than kMaxJsonDepth.
json parseJson(std::string_view text);
std::optional<store::Id> parseId(std::string_view text);
store::Id idParam(std::string_view text, std::string_view what);
store::Id idField(const json& object, const char* key);
std::optional<store::Id> optionalIdField(const json& object, const char* key);
std::string stringField(const json& object, const char* key, bool required = true);
// A JSON object given as text or as an object, returned as text ("{}" when empty).
std::string jsonTextField(const json& object, const char* key);
// Ids as push contents carry them: "1,2,3".
std::string joinIds(const std::vector<store::Id>& ids);

// Limits on stored text.
inline constexpr std::size_t kMaxNameLength = 64;
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// Printing and comparing JSON recurse, so client JSON is kept shallow.
inline constexpr int kMaxJsonDepth = 32;

bool validUtf8(std::string_view text);
std::size_t utf8Length(std::string_view text);

}  // namespace lumo::api
