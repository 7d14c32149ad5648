/*
 * Serves the update manifest from the data directory, with its package URLs made absolute. The
 * file is read again on each request, so a replaced manifest takes effect without a restart.
 */
#include "api/context.hpp"
#include "api/views.hpp"
#include "update/manifest.hpp"

namespace lumo::api {

void registerUpdateRoutes(Routes& routes) {
    Context& ctx = routes.context();
    routes.raw(http::bhttp::verb::get, "/app/update.json", [&ctx](http::Request& r) -> http::Response {
        auto file = ctx.options.dataDir / "update" / "update.json";
        // With an error code exists does not throw, so a path that cannot be examined is answered
        // like a missing file.
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            return http::textResponse(http::bhttp::status::not_found, "application/json", R"({"error":"no update"})",
                                      r.raw.version());
        // Parsing without exceptions yields a discarded value for malformed text, and the test
        // below turns that into an error naming the file.
        auto manifest = json::parse(update::readFile(file), nullptr, false);
        if (manifest.is_discarded() || !manifest.is_object())
            throw std::runtime_error("update manifest is not a JSON object: " + file.string());
        // Package URLs are kept relative to this service.
        if (manifest.contains("url") && manifest["url"].is_string())
            manifest["url"] = absoluteUrl(ctx.options.publicUrl, manifest["url"].get<std::string>());
        if (manifest.contains("platforms") && manifest["platforms"].is_object())
            for (auto& [_, entry] : manifest["platforms"].items())
                if (entry.is_object() && entry.contains("url") && entry["url"].is_string())
                    entry["url"] = absoluteUrl(ctx.options.publicUrl, entry["url"].get<std::string>());
        auto response =
            http::textResponse(http::bhttp::status::ok, "application/json", manifest.dump(2), r.raw.version());
        // Lets caches keep the answer but makes them ask again before using it.
        response.set(http::bhttp::field::cache_control, "no-cache");
        return response;
    });
}

}  // namespace lumo::api
