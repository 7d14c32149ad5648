#include "http/server.hpp"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <array>
#include <chrono>
#include <iostream>

namespace lumo::http {

namespace beast = boost::beast;
using namespace std::chrono_literals;

StringResponse textResponse(bhttp::status status, std::string contentType, std::string body, unsigned version) {
    StringResponse response{status, version};
    response.set(bhttp::field::content_type, contentType);
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, std::shared_ptr<const ServerHandlers> handlers)
        : stream_(std::move(socket)), handlers_(std::move(handlers)) {}

    void run() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

private:
    void readHeader() {
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        // Content-Length is checked against this while the header is parsed, so
        // it starts at the largest limit and is narrowed once the target is known.
        parser_->body_limit(handlers_->bodyLimit("/upload"));
        stream_.expires_after(60s);
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return refuseTooLarge();
        if (ec) return close();
        auto target = parser_->get().target();
        auto limit = handlers_->bodyLimit(std::string_view(target.data(), target.size()));
        if (parser_->content_length() && *parser_->content_length() > limit) return refuseTooLarge();
        parser_->body_limit(limit);
        // Large uploads get more time than ordinary requests.
        stream_.expires_after(10min);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    void refuseTooLarge() {
        auto response = handlers_->tooLarge(parser_->get().version());
        std::visit(
            [&](auto& r) {
                r.keep_alive(false);
                write(std::move(r));
            },
            response);
    }

    void onRequest(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return refuseTooLarge();
        if (ec) return close();
        RawRequest request = parser_->release();
        if (beast::websocket::is_upgrade(request)) {
            stream_.expires_never();
            handlers_->upgrade(stream_.release_socket(), std::move(request));
            return;
        }
        Response response = [&]() -> Response {
            try {
                return handlers_->request(request);
            } catch (const std::exception& e) {
                std::cerr << "lumo-server: request " << request.target() << " failed: " << e.what() << '\n';
                return textResponse(bhttp::status::internal_server_error, "text/plain; charset=utf-8", "internal error",
                                    request.version());
            }
        }();
        std::visit([&](auto& r) { r.keep_alive(request.keep_alive()); }, response);
        std::visit([&](auto& r) { write(std::move(r)); }, response);
    }

    template <typename Body>
    void write(bhttp::response<Body>&& response) {
        auto held = std::make_shared<bhttp::response<Body>>(std::move(response));
        stream_.expires_after(10min);
        bhttp::async_write(stream_, *held, [self = shared_from_this(), held](beast::error_code ec, std::size_t) {
            if (ec || !held->keep_alive()) return self->close();
            self->readHeader();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Closing with unread bytes (a refused body) resets the connection and
        // can destroy the answer in flight; read the rest for a while first.
        stream_.expires_after(5s);
        drain(std::make_shared<std::array<char, 16 * 1024>>());
    }

    void drain(std::shared_ptr<std::array<char, 16 * 1024>> scratch) {
        stream_.async_read_some(asio::buffer(*scratch), [self = shared_from_this(), scratch](beast::error_code ec, std::size_t) {
            if (!ec) self->drain(scratch);
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::shared_ptr<const ServerHandlers> handlers_;
};

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
    Impl(asio::io_context& io, const tcp::endpoint& endpoint, ServerHandlers h)
        : io(io), acceptor(asio::make_strand(io)), handlers(std::make_shared<const ServerHandlers>(std::move(h))) {
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
    }

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<Session>(std::move(socket), self->handlers)->run();
            }
            self->accept();
        });
    }

    asio::io_context& io;
    tcp::acceptor acceptor;
    std::shared_ptr<const ServerHandlers> handlers;
};

HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& endpoint, ServerHandlers handlers)
    : impl_(std::make_shared<Impl>(io, endpoint, std::move(handlers))) {}

HttpServer::~HttpServer() = default;

tcp::endpoint HttpServer::localEndpoint() const { return impl_->acceptor.local_endpoint(); }

void HttpServer::start() { impl_->accept(); }

void HttpServer::stop() {
    asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
}

}  // namespace lumo::http
