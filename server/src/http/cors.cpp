#include "http/cors.hpp"

namespace lumo::http {

void addCorsHeaders(Response& response) {
    std::visit(
        [](auto& r) {
            r.set(bhttp::field::access_control_allow_origin, "*");
            r.set(bhttp::field::access_control_expose_headers, "Content-Disposition, Content-Range, Accept-Ranges");
        },
        response);
}

StringResponse preflight(const RawRequest& request) {
    StringResponse response{bhttp::status::no_content, request.version()};
    response.set(bhttp::field::access_control_allow_origin, "*");
    response.set(bhttp::field::access_control_allow_methods, "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    auto asked = request.find(bhttp::field::access_control_request_headers);
    response.set(bhttp::field::access_control_allow_headers,
                 asked != request.end() ? std::string(asked->value())
                                        : std::string("access-token, content-type, x-app-language, x-app-type, "
                                                      "x-app-version, x-admin-token, range"));
    if (request.find("access-control-request-private-network") != request.end())
        response.set("Access-Control-Allow-Private-Network", "true");
    response.set(bhttp::field::access_control_max_age, "86400");
    response.prepare_payload();
    return response;
}

}  // namespace lumo::http
