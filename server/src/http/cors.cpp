/*
 * Decides from the Origin header whether a browser page may read an answer. apply() marks ordinary
 * responses and preflight() answers the browser's advance question; both rely on allowed(), which
 * compares the origin with the configured list as exact text.
 */
#include "http/cors.hpp"

#include <algorithm>

namespace lumo::http {

std::string originOf(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    // The search starts after "://", or its own slashes would end the origin.
    auto path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

// Fills origin whenever the header is present, even if the answer is false.
bool CorsPolicy::allowed(const RawRequest& request, std::string& origin) const {
    auto it = request.find(bhttp::field::origin);
    if (it == request.end()) return false;
    origin = std::string(it->value());
    return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

void CorsPolicy::apply(const RawRequest& request, Response& response) const {
    std::string origin;
    bool ok = allowed(request, origin);
    std::visit(
        [&](auto& r) {
            // Set for refused origins too: a shared cache must not serve one origin's answer to
            // another.
            r.set(bhttp::field::vary, "Origin");
            if (!ok) return;
            r.set(bhttp::field::access_control_allow_origin, origin);
            r.set(bhttp::field::access_control_expose_headers, "Content-Disposition, Content-Range, Accept-Ranges");
        },
        response);
}

StringResponse CorsPolicy::preflight(const RawRequest& request) const {
    StringResponse response{bhttp::status::no_content, request.version()};
    response.set(bhttp::field::vary, "Origin");
    std::string origin;
    if (allowed(request, origin)) {
        response.set(bhttp::field::access_control_allow_origin, origin);
        response.set(bhttp::field::access_control_allow_methods, "GET, POST, PUT, PATCH, DELETE, OPTIONS");
        auto asked = request.find(bhttp::field::access_control_request_headers);
        // Echoes the headers the browser asks for; the fixed list serves requests that name none.
        response.set(bhttp::field::access_control_allow_headers,
                     asked != request.end() ? std::string(asked->value())
                                            : std::string("access-token, content-type, x-app-language, x-app-type, "
                                                          "x-app-version, x-admin-token, range"));
        if (request.find("access-control-request-private-network") != request.end())
            response.set("Access-Control-Allow-Private-Network", "true");
        // In seconds: 86400 is one day.
        response.set(bhttp::field::access_control_max_age, "86400");
    }
    response.prepare_payload();
    return response;
}

}  // namespace lumo::http
