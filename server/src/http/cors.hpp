#pragma once

// Which web pages may call the API from another origin.

#include <string>
#include <vector>

#include "http/message.hpp"

namespace lumo::http {

// Tokens travel in a header, never in cookies; still, only the configured
// client origins (the service's own pages, the desktop host's scheme, and
// those named in the settings) are allowed to read the answers.
class CorsPolicy {
public:
    explicit CorsPolicy(std::vector<std::string> origins) : origins_(std::move(origins)) {}

    void apply(const RawRequest& request, Response& response) const;
    StringResponse preflight(const RawRequest& request) const;

private:
    bool allowed(const RawRequest& request, std::string& origin) const;

    std::vector<std::string> origins_;
};

// The origin ("scheme://host[:port]") of an absolute URL.
std::string originOf(const std::string& url);

}  // namespace lumo::http
