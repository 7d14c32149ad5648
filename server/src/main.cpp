/*
 * Starts the server process: reads the options, binds the port, builds the service and runs one
 * io_context on a pool of threads until a signal stops it. Network events reach the service
 * through the handlers given to the HTTP server. Exit code 2 means bad options, 1 an exception
 * during setup or running, and 0 a normal stop.
 */
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>

#include <sys/resource.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "app/options.hpp"
#include "app/service.hpp"
#include "http/server.hpp"

namespace {

// Many idle push connections need many descriptors.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Raises the soft limit to the hard one, which needs no privileges. A failure is ignored and
    // the old limit stays.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = lumo::app::parseOptions(args);
    if (!parsed.options) {
        std::cerr << "lumo-server: " << parsed.error << '\n' << lumo::app::usage();
        return 2;
    }
    auto options = *parsed.options;
    // Notes whether the URL is just host and port, while the port is still the requested one. Such
    // a URL is rebuilt after binding; one set differently is kept.
    bool derivedUrl = options.publicUrl == "http://" + options.host + ":" + std::to_string(options.port);
    raiseDescriptorLimit();
    try {
        std::filesystem::create_directories(options.dataDir);
        boost::asio::io_context io(static_cast<int>(options.threads));
        // Bound before the service exists, so that port 0 resolves to the real port everywhere.
        std::unique_ptr<lumo::app::Service> service;
        // make_address takes only literal IP addresses; a host name throws and ends in the catch
        // below.
        boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(options.host), options.port);
        // The handlers hold `service` by reference and it is still null here. It must be filled
        // before start() and before a thread runs `io`. With several threads, handlers can run at
        // the same time.
        lumo::http::HttpServer server(
            io, endpoint, lumo::app::serverSettings(options.limits),
            {[&](const auto& request, const auto& address, auto reply) {
                 service->handle(request, address, std::move(reply));
             },
             [&](auto&& socket, auto&& request, auto slot) {
                 service->upgrade(std::move(socket), std::move(request), std::move(slot));
             },
             [&](const auto& header, const auto& address) { return service->streamBody(header, address); },
             [&](std::string_view target) { return service->bodyLimit(target); },
             [&](unsigned version) { return service->tooLarge(version); }});
        auto bound = server.localEndpoint();
        if (derivedUrl) options.publicUrl = "http://" + options.host + ":" + std::to_string(bound.port());
        service = std::make_unique<lumo::app::Service>(options, io);
        server.start();

        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        // `io.stop()` comes last, because it makes every run() return and leaves pending handlers
        // unexecuted.
        signals.async_wait([&](const boost::system::error_code&, int) {
            server.stop();
            service->shutdown();
            io.stop();
        });

        std::cout << "lumo-server listening on http://" << options.host << ':' << bound.port() << std::endl;

        std::vector<std::thread> workers;
        // Counts from 1 because the main thread also runs `io`: four threads mean three workers.
        for (unsigned i = 1; i < options.threads; ++i) workers.emplace_back([&] { io.run(); });
        io.run();
        // The workers use `io` and the service, so they must end before this scope destroys them.
        for (auto& t : workers) t.join();
    } catch (const std::exception& e) {
        std::cerr << "lumo-server: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
