/*
 * Splits request targets, paths and queries into parts and converts percent-encoding both ways.
 * Splitting happens on the raw text and decoding on the pieces, so an encoded separator stays
 * data: "%26" in a query value does not start a new pair, and "%3F" in a path does not start the
 * query. Malformed escapes surface as nullopt, which each caller turns into its own refusal or
 * skip.
 */
#include "http/url.hpp"

namespace lumo::http {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be present: "%4" has size 2 and fails at i = 0, while "%41" has
            // size 3 and passes.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Skips the two digits; the loop's own increment steps past the last one.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Encodes "/" as well, so it suits a single path segment or query value, not a whole path.
std::string percentEncode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0..15 for bytes above 127; a negative char would index
    // before the digits.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

Query parseQuery(std::string_view query) {
    Query out;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        // Advances before the checks below, so that skipping an empty pair cannot loop forever:
        // "a=1&&b" gives a = "1" and b = "".
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        auto key = percentDecode(pair.substr(0, eq), true);
        auto value =
            eq == std::string_view::npos ? std::optional<std::string>("") : percentDecode(pair.substr(eq + 1), true);
        if (key && value) out[*key] = *value;
    }
    return out;
}

// The views point into the caller's text, which must outlive them. "/a//b/" gives "a" and "b".
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) out.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

std::optional<Target> splitTarget(std::string_view target) {
    auto hash = target.find('#');
    // A fragment never reaches a server from a browser; keep it as query text
    // so a raw "#" inside a query value survives.
    auto q = target.find('?');
    // "/a#b?c" is cut to "/a" with no query, because its "?" belongs to the fragment; "/a?x=1#y"
    // keeps "x=1#y" as the query.
    if (hash != std::string_view::npos && (q == std::string_view::npos || hash < q)) {
        target = target.substr(0, hash);
        q = std::string_view::npos;
    }
    auto path = percentDecode(target.substr(0, q), false);
    // Targets that do not begin with a slash, such as "*" or a full URL, are refused too.
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    return Target{*path, q == std::string_view::npos ? std::string{} : std::string(target.substr(q + 1))};
}

}  // namespace lumo::http
