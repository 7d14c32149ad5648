#pragma once
// The UI build stored Brotli-compressed in the executable.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace lumo {

// One stored file; entries are sorted by path (relative, '/'-separated).
struct AssetEntry {
    const char* path;
    std::uint32_t offset;   // into the blob
    std::uint32_t size;     // compressed bytes
    std::uint32_t rawSize;  // bytes once decompressed
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const std::uint8_t> blob;
};

// Defined by the code the asset generator writes for each UI build.
AssetTable embeddedAssets();

std::string_view mimeTypeFor(std::string_view path);

class AssetCatalog {
public:
    explicit AssetCatalog(AssetTable table) : table_(table) {}

    bool contains(std::string_view path) const { return find(path) != nullptr; }
    std::size_t size() const { return table_.entries.size(); }
    // Decompressed contents of a stored file; throws std::runtime_error when its data is corrupt.
    std::optional<std::string> read(std::string_view path) const;
    // Answers a request path of the app scheme; paths that are not stored get index.html.
    platform::AppResource serve(std::string_view requestPath) const;

private:
    const AssetEntry* find(std::string_view path) const;
    AssetTable table_;
};

}  // namespace lumo
