/*
 * Looks up the UI files held in the executable, decompresses them and answers page requests with
 * bytes and a MIME type. serve() turns a request path into a table path, read() finds the entry by
 * binary search and unpacks it, and mimeTypeFor() derives the type from the extension. Nothing is
 * cached, so each read() of a stored file decompresses it again. A path that is not stored falls
 * back to the index page, while damaged data throws.
 */
#include "core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace lumo {

namespace {

constexpr std::string_view kIndex = "index.html";

std::string lowerExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension, while
    // "img/A.PNG" gives "png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(path.substr(dot + 1));
    // tolower() is undefined for negative values, hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in a single pass: "%41" becomes 4 * 16 + 1 = 65, "A", and "%2541" becomes "%41", not
// "A". An incomplete or non-hex escape such as "%4" or "%zz" is copied unchanged.
std::string percentDecode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    return out;
}

}  // namespace

std::string_view mimeTypeFor(std::string_view path) {
    // Keep the array size equal to the number of rows. A spare slot would hold two empty strings,
    // and its empty key would match a path without an extension, giving it an empty type instead
    // of the fallback.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kTypes{{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"txt", "text/plain; charset=utf-8"},
        {"xml", "application/xml"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"wasm", "application/wasm"},
    }};
    const std::string ext = lowerExtension(path);
    for (const auto& [known, type] : kTypes) {
        if (known == ext) return type;
    }
    return "application/octet-stream";
}

const AssetEntry* AssetCatalog::find(std::string_view path) const {
    // The search needs entries in the byte order of string_view's operator<. It yields the first
    // entry not less than the path, which may be a different file, so equality is checked
    // afterwards.
    auto it = std::lower_bound(table_.entries.begin(), table_.entries.end(), path,
                               [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
    if (it == table_.entries.end() || std::string_view(it->path) != path) return nullptr;
    return &*it;
}

std::optional<std::string> AssetCatalog::read(std::string_view path) const {
    const AssetEntry* entry = find(path);
    if (entry == nullptr) return std::nullopt;
    // Widened before the addition, so that with a 64-bit size_t the sum of two 32-bit values
    // cannot wrap round and pass the check.
    if (static_cast<std::size_t>(entry->offset) + entry->size > table_.blob.size()) {
        throw std::runtime_error("stored file lies outside the asset blob: " + std::string(path));
    }
    std::string out(entry->rawSize, '\0');
    // Goes in as the capacity of the buffer and comes back as the number of bytes written; a count
    // below rawSize is treated as corrupt too.
    std::size_t decoded = out.size();
    const auto result = BrotliDecoderDecompress(entry->size, table_.blob.data() + entry->offset, &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->rawSize) {
        throw std::runtime_error("stored file is corrupt: " + std::string(path));
    }
    return out;
}

platform::AppResource AssetCatalog::serve(std::string_view requestPath) const {
    // Decoding comes before the slashes are stripped, so "%2Findex.html" also ends up as
    // "index.html".
    std::string path = percentDecode(requestPath);
    while (path.starts_with('/')) path.erase(0, 1);
    if (path.empty() || path.ends_with('/')) path = kIndex;
    if (auto bytes = read(path)) return {std::string(mimeTypeFor(path)), std::move(*bytes)};
    if (auto index = read(kIndex)) return {std::string(mimeTypeFor(kIndex)), std::move(*index)};
    throw std::runtime_error("the UI build has no index.html");
}

}  // namespace lumo
