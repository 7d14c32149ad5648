#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <optional>

#include "app/options.hpp"
#include "http/message.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"

namespace lumo::app {

// Front of the service: API routes first, then the web UI, CORS on everything.
class Service {
public:
    Service(Options options, boost::asio::io_context& io);
    ~Service();

    http::Response handle(const http::RawRequest& request);
    void upgrade(boost::asio::ip::tcp::socket&& socket, http::RawRequest&& request);
    std::uint64_t bodyLimit(std::string_view target) const;
    http::Response tooLarge(unsigned version) const;
    // Closes push connections so the io_context can run dry.
    void shutdown();

private:
    struct Parts;
    Options options_;
    http::Router router_;
    std::optional<http::StaticFiles> ui_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace lumo::app
