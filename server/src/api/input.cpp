/*
 * Turns request text and JSON fields into checked values. The field readers treat null like an
 * absent field and throw BadInput for a wrong type, while parseJson and parseId report failure in
 * their result so that callers can choose the response. Ids from queries and from JSON strings
 * both go through parseId and so follow one rule.
 */
#include "api/input.hpp"

#include <charconv>

#include "api/context.hpp"

namespace lumo::api {

namespace {

// Measures nesting in one pass, before a JSON tree is built. Brackets inside strings do not count,
// and a backslash hides the quote after it, so ["[\"["] has depth 1. Unbalanced text may pass here
// and is left for the parser to refuse.
bool shallow(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

json parseJson(std::string_view text) {
    // Text nested too deeply gives the same discarded value as a syntax error, so callers need one
    // test, is_discarded, and no catch.
    if (!shallow(text)) return json(json::value_t::discarded);
    return json::parse(text, nullptr, false);
}

json parseObject(std::string_view body) {
    auto parsed = parseJson(body);
    if (parsed.is_discarded() || !parsed.is_object()) throw BadInput("请求数据格式错误");
    return parsed;
}

std::optional<store::Id> parseId(std::string_view text) {
    store::Id value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12a" stops early, "" and " 12" do not start, too large a
    // value sets ec, and "-5" or "0" fails the last test.
    if (ec != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

store::Id idParam(std::string_view text, std::string_view what) {
    auto id = parseId(text);
    if (!id) throw BadInput("参数错误：" + std::string(what));
    return *id;
}

std::optional<store::Id> optionalIdField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer() && it->get<store::Id>() > 0) return it->get<store::Id>();
    if (it->is_string())
        if (auto id = parseId(it->get_ref<const std::string&>())) return id;
    throw BadInput(std::string("参数错误：") + key);
}

store::Id idField(const json& object, const char* key) {
    auto id = optionalIdField(object, key);
    // Only an absent or null field gets here; a malformed one has already thrown inside
    // optionalIdField.
    if (!id) throw BadInput(std::string("缺少参数：") + key);
    return *id;
}

std::string stringField(const json& object, const char* key, bool required) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        // required concerns absence only: an empty string is returned as it is, even for a
        // required field.
        if (required) throw BadInput(std::string("缺少参数：") + key);
        return {};
    }
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    throw BadInput(std::string("参数错误：") + key);
}

std::string jsonTextField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "{}";
    if (it->is_object()) return it->dump();
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        if (text.empty()) return "{}";
        auto parsed = parseJson(text);
        // A string that holds an object is returned unchanged, with its own spacing, whereas a
        // real object is dumped afresh. Either way the result is the text of a JSON object.
        if (!parsed.is_discarded() && parsed.is_object()) return text;
    }
    throw BadInput(std::string("参数错误：") + key);
}

bool validUtf8(std::string_view text) {
    // Dumping invalid UTF-8 as JSON would fail later; refuse it at the door.
    try {
        (void)json(std::string(text)).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Counts the bytes that do not continue a character, those not of the form 10xxxxxx: "你a" has 4
// bytes and length 2. The count means characters only for valid UTF-8, so validUtf8 comes first.
std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string joinIds(const std::vector<store::Id>& ids) {
    std::string out;
    for (auto id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

}  // namespace lumo::api
