/*
 * Checks the asset catalogue against the UI build directory on disk: contents, request routing,
 * MIME types, and the refusal of corrupt or incomplete tables. The first test walks the directory
 * and reads each regular file back through AssetCatalog, so the disk is the reference. Later tests
 * build altered copies of the same AssetTable to provoke failures. The directory named by
 * LUMO_FIXTURE_UI_DIR must match what was embedded, or the byte and count comparisons fail.
 */
#include "core/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/startup.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(EmbeddedAssets, EveryFileOfTheUiBuildComesBackByteForByte) {
    const AssetCatalog catalog(embeddedAssets());
    const fs::path dist = LUMO_FIXTURE_UI_DIR;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Keys are relative to the build root and use forward slashes on any platform, so the file
        // assets/fixture.js under dist is looked up as "assets/fixture.js".
        const auto path = fs::relative(entry.path(), dist).generic_string();
        const auto stored = catalog.read(path);
        ASSERT_TRUE(stored.has_value()) << path;
        EXPECT_EQ(*stored, fileBytes(entry.path())) << path;
    }
    // The loop shows that no file on disk is missing from the catalogue; equal counts then show
    // that the catalogue holds nothing extra.
    EXPECT_EQ(catalog.size(), files);
}

TEST(EmbeddedAssets, RequestPathsServeTheFileOrFallBackToIndex) {
    const AssetCatalog catalog(embeddedAssets());
    const std::string index = *catalog.read("index.html");
    const std::string script = *catalog.read("assets/fixture.js");
    const std::string style = *catalog.read("assets/fixture.css");
    struct Case {
        const char* request;
        // Refers to one of the three strings above, which therefore have to outlive the table.
        const std::string& body;
        const char* mime;
    };
    // The leading slash is optional and %2F is decoded before the lookup. What names no file,
    // including a directory or a path with "..", gets index.html, which lets page routes such as
    // /login load. A missing script is therefore answered with HTML and its HTML type.
    const Case cases[] = {
        {"/index.html", index, "text/html; charset=utf-8"},
        {"/", index, "text/html; charset=utf-8"},
        {"", index, "text/html; charset=utf-8"},
        {"/login", index, "text/html; charset=utf-8"},
        {"/chat/group-chat", index, "text/html; charset=utf-8"},
        {"/assets/missing.js", index, "text/html; charset=utf-8"},
        {"/assets/", index, "text/html; charset=utf-8"},
        {"/assets/fixture.js", script, "text/javascript; charset=utf-8"},
        {"assets/fixture.js", script, "text/javascript; charset=utf-8"},
        {"/assets%2Ffixture.css", style, "text/css; charset=utf-8"},
        {"/../assets/fixture.css", index, "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        const auto served = catalog.serve(c.request);
        EXPECT_EQ(served.bytes, c.body) << c.request;
        EXPECT_EQ(served.mimeType, c.mime) << c.request;
    }
}

TEST(EmbeddedAssets, MimeTypesFollowTheExtension) {
    // Letter case is ignored, and the extension is sought in the last path segment: the dot in
    // "dir.v2/file" belongs to the directory, so that path gets the generic type.
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"assets/index-3f2a.js", "text/javascript; charset=utf-8"},
        {"a.MJS", "text/javascript; charset=utf-8"},
        {"a.css", "text/css; charset=utf-8"},
        {"a.json", "application/json"},
        {"logo.svg", "image/svg+xml"},
        {"a.png", "image/png"},
        {"a.JPG", "image/jpeg"},
        {"a.webp", "image/webp"},
        {"favicon.ico", "image/x-icon"},
        {"f.woff2", "font/woff2"},
        {"f.ttf", "font/ttf"},
        {"sounds/msg.mp3", "audio/mpeg"},
        {"call.wav", "audio/wav"},
        {"a.wasm", "application/wasm"},
        {"v.mp4", "video/mp4"},
        {"README", "application/octet-stream"},
        {"dir.v2/file", "application/octet-stream"},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(mimeTypeFor(path), mime) << path;
}

TEST(EmbeddedAssets, CorruptDataIsReportedNotServed) {
    const AssetTable real = embeddedAssets();
    std::vector<std::uint8_t> blob(real.blob.begin(), real.blob.end());
    // XOR with a non-zero constant changes each byte but keeps the length, so the entries still
    // fit the blob and just the content is wrong.
    for (auto& b : blob) b ^= 0x5a;
    const AssetCatalog broken(AssetTable{real.entries, blob});
    // The catalogue is built outside this check, so construction has to succeed and the error has
    // to come from the read.
    EXPECT_THROW(broken.read("index.html"), std::runtime_error);
}

TEST(Context, RequiresAnIndexPage) {
    const AssetTable real = embeddedAssets();
    std::vector<AssetEntry> withoutIndex;
    for (const auto& e : real.entries) {
        if (std::string_view(e.path) != "index.html") withoutIndex.push_back(e);
    }
    // The blob is left whole and just the entry is dropped. The unfiltered table is accepted on
    // the next line, which ties the exception to the missing index page.
    EXPECT_THROW(createContext(AssetTable{withoutIndex, real.blob}), std::runtime_error);
    EXPECT_EQ(createContext(real).identity.version, "3.2.0");
}

}  // namespace
}  // namespace lumo
