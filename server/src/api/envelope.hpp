#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "http/message.hpp"

namespace lumo::api {

using json = nlohmann::json;

struct Page {
    std::int64_t count = 0;
    std::int64_t countPage = 0;
    std::int64_t currentPage = 0;
    std::int64_t size = 0;
};

// Envelope codes. Every code but kOk is a failure whose `message` the client shows.
inline constexpr int kOk = 200;
inline constexpr int kSignedOut = 401;  // no token, or an unknown or revoked one (also the HTTP status)
inline constexpr int kDenied = 403;     // wrong password, disabled account, refused signature
inline constexpr int kNotFound = 404;
inline constexpr int kMethodNotAllowed = 405;
inline constexpr int kTooLarge = 413;
inline constexpr int kRefused = 500;  // an ordinary refusal: bad input or a rule of the service

// The body of every REST answer.
struct Envelope {
    int code = kOk;
    std::string message = "success";
    json data = nullptr;
    std::optional<std::string> token;
    std::optional<std::int64_t> timestamp;
    std::optional<Page> page;

    json toJson() const;
};

Envelope ok(json data = nullptr);
Envelope fail(int code, std::string message);

// Ordinary answers are HTTP 200 whatever `code` says; only session failures
// use 401/403.
http::StringResponse respond(const Envelope& envelope, unsigned version = 11,
                             http::bhttp::status status = http::bhttp::status::ok);

}  // namespace lumo::api
