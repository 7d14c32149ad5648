/*
 * Names the message types the HTTP code shares and wraps a raw request with its decoded parts. A
 * handler takes a Request and returns a Response, which holds either a string or a file body.
 */
#pragma once

#include <boost/beast/http.hpp>

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "http/url.hpp"

namespace lumo::http {

namespace bhttp = boost::beast::http;

using RawRequest = bhttp::request<bhttp::string_body>;
using RequestHeader = bhttp::request_header<>;
using StringResponse = bhttp::response<bhttp::string_body>;
using FileResponse = bhttp::response<bhttp::file_body>;
using Response = std::variant<StringResponse, FileResponse>;
using Reply = std::function<void(Response)>;

using Params = std::map<std::string, std::string, std::less<>>;

// Holds raw by reference, so the RawRequest must outlive it.
struct Request {
    const RawRequest& raw;
    std::string address;  // the client's IP address
    std::string path;
    std::string rawQuery;
    Query query;
    Params params;  // filled by the router from {name} segments

    // Beast compares field names without regard to case. A missing header and an empty one both
    // give "".
    std::string header(std::string_view name) const {
        auto it = raw.find(boost::beast::string_view(name.data(), name.size()));
        return it == raw.end() ? std::string{} : std::string(it->value());
    }
    std::string queryValue(std::string_view key) const {
        auto it = query.find(key);
        return it == query.end() ? std::string{} : it->second;
    }
    // Tells a key given with an empty value from an absent one, which queryValue cannot.
    bool hasQuery(std::string_view key) const { return query.find(key) != query.end(); }
};

using Handler = std::function<Response(Request&)>;

// Version 11 is Beast's number for HTTP/1.1.
StringResponse textResponse(bhttp::status status, std::string contentType, std::string body, unsigned version = 11);

}  // namespace lumo::http
