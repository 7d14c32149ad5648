/*
 * Breaks a webhook URL into scheme, host and port, matches that target against a list of permitted
 * hosts, and posts JSON to a URL through libcurl. The steps are separate: postWebhook consults no
 * list, so a caller has to run parseWebhookUrl and webhookAllowed on the same URL first. Failures
 * come back as values, an empty scheme or a WebhookResult outcome.
 */
#include "outbound/webhook_call.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace lumo::outbound {
namespace {

constexpr std::size_t kAnswerLimit = 64 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Owns a string allocated by curl_url_get, which has to be released with curl_free; null is fine
// there.
struct UrlPart {
    char* text = nullptr;
    ~UrlPart() { curl_free(text); }
};

bool readPart(CURLU* url, CURLUPart part, std::string& out, unsigned flags = 0) {
    UrlPart value;
    if (curl_url_get(url, part, &value.text, flags) != CURLUE_OK || !value.text) return false;
    out = value.text;
    return true;
}

void initializeOnce() {
    static std::once_flag once;
    // Concurrent first callers wait here until the global setup is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    auto n = size * count;
    // Any count other than n makes curl fail the transfer. With 60,000 bytes held, a 6,000-byte
    // piece would pass 65,536, so the call ends as Failed and the body keeps the earlier 60,000.
    if (out->size() + n > kAnswerLimit) return 0;  // aborts the transfer
    out->append(data, n);
    return n;
}

}  // namespace

WebhookTarget parseWebhookUrl(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    WebhookTarget target;
    std::string ignored, port;
    if (!readPart(handle.get(), CURLUPART_SCHEME, target.scheme) ||
        !readPart(handle.get(), CURLUPART_HOST, target.host))
        return {};
    target.scheme = lower(target.scheme);
    target.host = lower(target.host);
    if (target.scheme != "http" && target.scheme != "https") return {};
    if (readPart(handle.get(), CURLUPART_USER, ignored) || readPart(handle.get(), CURLUPART_PASSWORD, ignored))
        return {};
    if (!readPart(handle.get(), CURLUPART_PORT, port, CURLU_DEFAULT_PORT)) return {};
    target.port = std::stoi(port);
    return target;
}

bool webhookAllowed(const WebhookTarget& target, const std::vector<std::string>& allowed) {
    if (target.scheme.empty()) return false;
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& entry) {
        auto e = lower(entry);
        return e == target.host || e == target.host + ":" + std::to_string(target.port);
    });
}

WebhookResult postWebhook(const std::string& url, const std::string& jsonBody, std::chrono::milliseconds timeout) {
    initializeOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return {.error = "curl_easy_init failed"};
    // curl keeps only pointers to this list and to the POST body, so both must outlive
    // curl_easy_perform.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    WebhookResult result;
    auto* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to a host the list was never asked about.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl's timeouts from using signals, which are unsuitable in a multithreaded process.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Covers the whole transfer; curl takes zero as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, jsonBody.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(jsonBody.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
    auto code = curl_easy_perform(h);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        result.outcome = WebhookResult::Outcome::TimedOut;
        result.error = curl_easy_strerror(code);
        return result;
    }
    if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
        return result;
    }
    // Any HTTP status counts as Answered, a 302 or 500 included; callers must look at status
    // themselves.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    result.outcome = WebhookResult::Outcome::Answered;
    return result;
}

}  // namespace lumo::outbound
