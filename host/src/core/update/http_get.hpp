#pragma once
// One HTTP GET with a streamed body (libcurl): the update check and the package download use it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace lumo::update {

struct HttpRequest {
    std::string url;
    std::string accept;
    std::chrono::seconds timeLimit{12};  // the whole request
    std::stop_token abort;               // the process is ending: stop at once, whatever the state
};

struct HttpResponse {
    long status = 0;
    std::string statusText;  // "HTTP 404 Not Found": names the status for error texts
    std::optional<std::uint64_t> contentLength;
};

// Transport failures; what() is the cause without any prefix.
class HttpError : public std::runtime_error {
public:
    enum class Stage {
        Setup,     // the client could not be built
        Connect,   // no response arrived (connection, TLS, time limit before the headers)
        Transfer,  // the body broke off after the response had started
        Aborted,   // `abort` was requested
    };
    HttpError(Stage stage, const std::string& cause) : std::runtime_error(cause), stage(stage) {}
    Stage stage;
};

struct HttpHandlers {
    // Once, when the final response's headers are in, before any body chunk.
    std::function<void(const HttpResponse&)> onResponse;
    std::function<void(std::string_view chunk)> onChunk;
};

// Only http and https are spoken, redirects included. An exception thrown by a handler ends
// the transfer and leaves this function unchanged; transport failures throw HttpError.
void httpGet(const HttpRequest& request, const HttpHandlers& handlers);

}  // namespace lumo::update
