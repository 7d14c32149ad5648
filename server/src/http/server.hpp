#pragma once

// The HTTP front: accepts connections and runs keep-alive sessions on them.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "http/message.hpp"

namespace lumo::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Takes a request's body piece by piece instead of holding it whole.
class BodySink {
public:
    virtual ~BodySink() = default;
    // An answer refuses the request at once; the rest of the body is not read.
    virtual std::optional<Response> write(std::string_view bytes) = 0;
    // The whole body arrived.
    virtual Response finish() = 0;
};

struct ServerHandlers {
    // Answers one plain HTTP request, now or later, from any thread, exactly once.
    std::function<void(const RawRequest&, const std::string& address, Reply)> request;
    // Takes over a socket whose request asks for a WebSocket upgrade; `slot`
    // keeps the connection counted for its address while it lives.
    std::function<void(tcp::socket&&, RawRequest&&, std::shared_ptr<void> slot)> upgrade;
    // A sink for targets whose bodies are streamed; null for the others.
    std::function<std::unique_ptr<BodySink>(const RequestHeader&, const std::string& address)> streamBody;
    // Largest accepted body for a request target read whole.
    std::function<std::uint64_t(std::string_view target)> bodyLimit;
    // The answer to a body over that limit.
    std::function<Response(unsigned version)> tooLarge;
};

struct ServerSettings {
    std::chrono::seconds headerTimeout{30};  // also the idle time between keep-alive requests
    std::chrono::seconds bodyIdle{30};       // longest pause while a body arrives
    int connectionsPerAddress = 256;
};

class HttpServer {
public:
    HttpServer(asio::io_context& io, const tcp::endpoint& endpoint, ServerSettings settings, ServerHandlers handlers);
    ~HttpServer();

    tcp::endpoint localEndpoint() const;
    void start();
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace lumo::http
