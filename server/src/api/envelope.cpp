/*
 * Builds the JSON body shared by the REST answers and wraps it into an HTTP response.
 */
#include "api/envelope.hpp"

namespace lumo::api {

json Envelope::toJson() const {
    // Unset optional fields are sent as null, not left out, so clients find the same keys in each
    // answer.
    json body = {{"code", code},     {"message", message},   {"data", data},
                 {"token", nullptr}, {"timestamp", nullptr}, {"page", nullptr}};
    if (token) body["token"] = *token;
    if (timestamp) body["timestamp"] = *timestamp;
    if (page)
        body["page"] = {{"count", page->count},
                        {"countPage", page->countPage},
                        {"currentPage", page->currentPage},
                        {"size", page->size}};
    return body;
}

Envelope ok(json data) {
    Envelope e;
    e.data = std::move(data);
    return e;
}

Envelope fail(int code, std::string message) {
    Envelope e;
    e.code = code;
    e.message = std::move(message);
    return e;
}

http::StringResponse respond(const Envelope& envelope, unsigned version, http::bhttp::status status) {
    // Invalid UTF-8 in a string is replaced by U+FFFD; the default handler would throw here, while
    // the answer is being written.
    return http::textResponse(status, "application/json; charset=utf-8",
                              envelope.toJson().dump(-1, ' ', false, json::error_handler_t::replace), version);
}

}  // namespace lumo::api
