#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>

#include "http/message.hpp"

namespace lumo::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct ServerHandlers {
    // Answers one plain HTTP request (runs on the connection's strand).
    std::function<Response(const RawRequest&)> request;
    // Takes over a socket whose request asks for a WebSocket upgrade.
    std::function<void(tcp::socket&&, RawRequest&&)> upgrade;
    // Largest accepted body for a request target.
    std::function<std::uint64_t(std::string_view target)> bodyLimit;
    // The answer to a body over that limit.
    std::function<Response(unsigned version)> tooLarge;
};

// Accepts connections and runs keep-alive HTTP sessions on them.
class HttpServer {
public:
    HttpServer(asio::io_context& io, const tcp::endpoint& endpoint, ServerHandlers handlers);
    ~HttpServer();

    tcp::endpoint localEndpoint() const;
    void start();
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace lumo::http
