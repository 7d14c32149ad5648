#pragma once

// Calls to official-account webhooks made by the service on a user's behalf.

#include <chrono>
#include <string>
#include <vector>

namespace lumo::outbound {

struct WebhookTarget {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case
    int port = 0;        // the scheme's default when the URL names none
};

// The target of an absolute http(s) URL without user information; an empty
// scheme when the URL is anything else.
WebhookTarget parseWebhookUrl(const std::string& url);

// Whether an entry of `allowed` ("host" for any port, or "host:port") admits the target.
bool webhookAllowed(const WebhookTarget& target, const std::vector<std::string>& allowed);

struct WebhookResult {
    enum class Outcome { Answered, TimedOut, Failed };
    Outcome outcome = Outcome::Failed;
    long status = 0;
    std::string body;
    std::string error;  // why it failed
};

// POSTs the JSON body with only a content type: no cookies, no credentials,
// no redirects followed, and an answer of at most 64 KiB.
WebhookResult postWebhook(const std::string& url, const std::string& jsonBody, std::chrono::milliseconds timeout);

}  // namespace lumo::outbound
