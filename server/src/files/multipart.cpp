#include "files/multipart.hpp"

#include <algorithm>
#include <cctype>

namespace lumo::files {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Value of `key=` in a header's parameter list, quoted or not.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
    auto lowered = lower(header);
    std::size_t pos = 0;
    while ((pos = lowered.find(key, pos)) != std::string::npos) {
        bool atStart = pos == 0 || lowered[pos - 1] == ';' || lowered[pos - 1] == ' ';
        auto eq = pos + key.size();
        if (atStart && eq < lowered.size() && lowered[eq] == '=') {
            auto value = header.substr(eq + 1);
            if (!value.empty() && value.front() == '"') {
                auto end = value.find('"', 1);
                if (end == std::string_view::npos) return std::nullopt;
                return std::string(value.substr(1, end - 1));
            }
            return std::string(trim(value.substr(0, value.find(';'))));
        }
        pos = eq;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> boundaryOf(std::string_view contentType) {
    if (!lower(contentType).starts_with("multipart/form-data")) return std::nullopt;
    auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
    return boundary;
}

std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    std::vector<FormPart> parts;
    auto pos = body.find(delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += delimiter.size();
    while (true) {
        if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        auto headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string_view::npos) return std::nullopt;
        FormPart part;
        auto headers = body.substr(pos, headerEnd - pos);
        while (!headers.empty()) {
            auto eol = headers.find("\r\n");
            auto line = headers.substr(0, eol);
            headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
            auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            auto name = lower(trim(line.substr(0, colon)));
            auto value = trim(line.substr(colon + 1));
            if (name == "content-disposition") {
                part.name = parameter(value, "name").value_or("");
                part.fileName = parameter(value, "filename").value_or("");
            } else if (name == "content-type") {
                part.contentType = std::string(value);
            }
        }
        auto dataStart = headerEnd + 4;
        auto next = body.find("\r\n" + delimiter, dataStart);
        if (next == std::string_view::npos) return std::nullopt;
        part.data = body.substr(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        pos = next + 2 + delimiter.size();
    }
}

}  // namespace lumo::files
