/*
 * Turns a decoded URL path into a file below a canonical root and answers with its contents.
 * Resolving comes first and settles whether the path stays inside the root; only then does serving
 * look at the disk. A directory yields its own index.html, and a path with no file yields the one
 * at the root.
 */
#include "http/static_files.hpp"

#include <algorithm>

#include "http/mime.hpp"

namespace lumo::http {

namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root) : root_(fs::weakly_canonical(std::move(root))) {}

std::optional<fs::path> StaticFiles::resolve(std::string_view decodedPath) const {
    // A NUL would cut the name short where serve() hands it to open() as a C string.
    if (decodedPath.find('\0') != std::string_view::npos || decodedPath.find('\\') != std::string_view::npos)
        return std::nullopt;
    fs::path relative;
    for (auto segment : splitPath(decodedPath)) {
        if (segment == "..") return std::nullopt;
        if (segment == ".") continue;
        relative /= std::string(segment);
    }
    // weakly_canonical accepts a missing tail, so a client-side route still resolves and reaches
    // the fallback in serve().
    auto full = fs::weakly_canonical(root_ / relative);
    // Symlinks could still point outside: compare the canonical prefix.
    auto [rootEnd, _] = std::mismatch(root_.begin(), root_.end(), full.begin(), full.end());
    // The comparison goes by path component, so with root /srv/web the sibling /srv/web2 does not
    // pass.
    if (rootEnd != root_.end()) return std::nullopt;
    return full;
}

Response StaticFiles::serve(const RawRequest& request, std::string_view decodedPath) const {
    auto file = resolve(decodedPath);
    if (!file)
        return textResponse(bhttp::status::not_found, "text/plain; charset=utf-8", "not found", request.version());
    std::error_code ec;
    bool isIndexFallback = false;
    // The error_code overload reports a missing file as false instead of throwing. For "/" the
    // file is the root directory itself, which leads to its index.html.
    if (!fs::is_regular_file(*file, ec)) {
        auto dirIndex = *file / "index.html";
        if (fs::is_regular_file(dirIndex, ec)) {
            file = dirIndex;
        } else {
            file = root_ / "index.html";
            isIndexFallback = true;
        }
    }
    boost::beast::error_code bec;
    FileResponse response{bhttp::status::ok, request.version()};
    response.body().open(file->c_str(), boost::beast::file_mode::scan, bec);
    if (bec) return textResponse(bhttp::status::not_found, "text/plain; charset=utf-8", "not found", request.version());
    response.set(bhttp::field::content_type, mimeType(file->filename().string()));
    // Hashed assets may be cached; the page itself must always be fresh.
    bool isPage = isIndexFallback || file->extension() == ".html";
    response.set(bhttp::field::cache_control, isPage ? "no-cache" : "public, max-age=3600");
    // Takes the content length from the opened file, so it has to follow open().
    response.prepare_payload();
    return response;
}

}  // namespace lumo::http
