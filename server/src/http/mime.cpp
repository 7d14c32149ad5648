/*
 * Picks a content type by looking up the lowercased text after a file name's last dot in a fixed
 * table. Names without a usable extension and extensions not in the table get the generic binary
 * type.
 */
#include "http/mime.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace lumo::http {

std::string mimeType(std::string_view fileName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 34> table{{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"amr", "audio/amr"},
        {"webm", "video/webm"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"exe", "application/vnd.microsoft.portable-executable"},
        {"gz", "application/gzip"},
        {"xml", "application/xml"},
    }};
    auto dot = fileName.rfind('.');
    auto slash = fileName.rfind('/');
    // A dot before the last slash belongs to a directory: in "v1.2/readme" the dot is at 2 and the
    // slash at 4, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    // Just the last extension counts: "a.tar.gz" gives "gz". A name ending in a dot gives an empty
    // one, which matches no entry.
    std::string ext(fileName.substr(dot + 1));
    // Taking unsigned char matters, as std::tolower is undefined for negative values other than
    // EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (auto [e, type] : table)
        if (e == ext) return std::string(type);
    return "application/octet-stream";
}

}  // namespace lumo::http
