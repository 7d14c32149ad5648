#pragma once

// The service: routes, push channel and web UI behind one HTTP front.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <optional>

#include "app/options.hpp"
#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "http/static_files.hpp"

namespace lumo::app {

// Front of the service: API routes first, then the web UI, CORS on everything.
class Service {
public:
    Service(Options options, boost::asio::io_context& io);
    ~Service();

    void handle(const http::RawRequest& request, const std::string& address, http::Reply reply);
    void upgrade(boost::asio::ip::tcp::socket&& socket, http::RawRequest&& request, std::shared_ptr<void> slot);
    std::unique_ptr<http::BodySink> streamBody(const http::RequestHeader& header, const std::string& address);
    std::uint64_t bodyLimit(std::string_view target) const;
    http::Response tooLarge(unsigned version) const;
    // Closes push connections so the io_context can run dry.
    void shutdown();

private:
    struct Parts;
    http::Response answer(const http::RawRequest& raw, const std::string& address);
    void finish(const http::RawRequest& raw, http::Response& response) const;
    void sweepCalls();

    Options options_;
    http::Router router_;
    http::CorsPolicy cors_;
    std::optional<http::StaticFiles> ui_;
    std::unique_ptr<Parts> parts_;
    boost::asio::steady_timer callSweep_;
};

// The settings of the HTTP front that come from the service's limits.
http::ServerSettings serverSettings(const Limits& limits);

}  // namespace lumo::app
