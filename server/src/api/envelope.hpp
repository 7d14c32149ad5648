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

// The body of every REST answer.
struct Envelope {
    int code = 200;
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
