#pragma once

#include <filesystem>
#include <optional>

#include "http/message.hpp"

namespace lumo::http {

// Serves the web UI: a file under the root, or index.html for unknown paths
// (client-side routes). Paths that leave the root are refused.
class StaticFiles {
public:
    explicit StaticFiles(std::filesystem::path root);

    Response serve(const RawRequest& request, std::string_view decodedPath) const;

    // The file a path resolves to, nullopt when it would escape the root.
    std::optional<std::filesystem::path> resolve(std::string_view decodedPath) const;

private:
    std::filesystem::path root_;
};

}  // namespace lumo::http
