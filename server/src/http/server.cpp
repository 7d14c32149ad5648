/*
 * Accepts TCP connections and runs a Session for each, which reads requests, passes them to the
 * ServerHandlers callbacks and writes the answers. A round starts in doReadHeader; onHeader then
 * either reads the whole body for onRequest or streams it piece by piece into a BodySink. Both
 * ways end in doWrite, after which onWrite begins the next round or closes. Pending callbacks hold
 * a shared pointer that keeps the Session alive, and its steps run on the strand of its socket.
 * HttpServer holds the acceptor in a shared Impl and takes connections once start() is called.
 */
#include "http/server.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <array>
#include <iostream>
#include <mutex>
#include <unordered_map>

namespace lumo::http {

namespace beast = boost::beast;
using namespace std::chrono_literals;

StringResponse textResponse(bhttp::status status, std::string contentType, std::string body, unsigned version) {
    StringResponse response{status, version};
    response.set(bhttp::field::content_type, contentType);
    response.body() = std::move(body);
    // Sets Content-Length from the body, so it must follow the assignment.
    response.prepare_payload();
    return response;
}

namespace {

// Live connections per client address; a slot gives its place back when dropped.
class AddressCounts : public std::enable_shared_from_this<AddressCounts> {
public:
    explicit AddressCounts(int limit) : limit_(limit) {}

    // Returns null when the address is at its limit. The returned pointer owns no object of its
    // own: its deleter only lowers the count, and the captured self keeps the counter alive until
    // the last slot is gone.
    std::shared_ptr<void> take(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto& n = counts_[address];
        if (n >= limit_) return nullptr;
        ++n;
        auto self = shared_from_this();
        return std::shared_ptr<void>(self.get(), [self, address](void*) { self->giveBack(address); });
    }

private:
    void giveBack(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(address);
        // Erasing at zero keeps the map to addresses that have live connections.
        if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
    }

    int limit_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> counts_;
};

// One connection, with at most one read or write pending at a time. The buffers, parsers and sink
// therefore need no lock.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, std::string address, std::shared_ptr<void> slot,
            std::shared_ptr<const ServerHandlers> handlers, ServerSettings settings)
        : stream_(std::move(socket)),
          address_(std::move(address)),
          slot_(std::move(slot)),
          handlers_(std::move(handlers)),
          settings_(settings) {}

    void run() {
        // run() is called from the acceptor's strand, so the first read is moved to the
        // connection's own.
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->doReadHeader(); });
    }

private:
    void doReadHeader() {
        // A parser serves a single message, so each round makes a new one. buffer_ is kept, as it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        // Content-Length is checked against this while the header is parsed, so
        // it starts at the largest limit and is narrowed once the target is known.
        parser_->body_limit(handlers_->bodyLimit("/upload"));
        stream_.expires_after(settings_.headerTimeout);
        bhttp::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return refuseTooLarge();
        if (ec) return close();
        // The sink is asked for first: a request it takes is streamed and skips the whole-body
        // limit below.
        if (auto sink = handlers_->streamBody(parser_->get().base(), address_)) return startStream(std::move(sink));
        auto target = parser_->get().target();
        auto limit = handlers_->bodyLimit(std::string_view(target.data(), target.size()));
        // The declared length was compared with the larger limit while the header was parsed, so
        // it is compared again here. A chunked body declares none; the parser's narrowed limit
        // stops it during the read.
        if (parser_->content_length() && *parser_->content_length() > limit) return refuseTooLarge();
        parser_->body_limit(limit);
        // Bodies read whole are small: the idle time bounds the whole of it.
        stream_.expires_after(settings_.bodyIdle);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    void refuseTooLarge() {
        auto response = handlers_->tooLarge(parser_->get().version());
        // The body is left unread, so the connection cannot be reused: its remaining bytes would
        // be taken for the next request.
        std::visit([&](auto& r) { r.keep_alive(false); }, response);
        doWrite(std::move(response));
    }

    void onRequest(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return refuseTooLarge();
        if (ec) return close();
        request_ = parser_->release();
        if (beast::websocket::is_upgrade(request_)) {
            stream_.expires_never();
            // The slot goes along with the socket, so an upgraded connection can go on counting
            // towards its address. This Session starts nothing further and ends when its callbacks
            // let go.
            handlers_->upgrade(stream_.release_socket(), std::move(request_), std::move(slot_));
            return;
        }
        // The answer may come from a worker thread; it is written on this connection's strand.
        stream_.expires_never();
        handlers_->request(request_, address_, [self = shared_from_this()](Response response) {
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response)]() mutable { self->onAnswer(std::move(response)); });
        });
    }

    void onAnswer(Response response) {
        // request_ is kept until now because it tells whether the client wants the connection held
        // open.
        std::visit([&](auto& r) { r.keep_alive(request_.keep_alive()); }, response);
        doWrite(std::move(response));
    }

    // Streamed bodies: read into a fixed buffer and hand each piece on.
    void startStream(std::unique_ptr<BodySink> sink) {
        sink_ = std::move(sink);
        // The parser changes its body type but keeps the header it has read.
        streamParser_.emplace(std::move(*parser_));
        // A request without a body is already complete, and no piece would come.
        if (streamParser_->is_done()) return finishStream();
        doReadPiece();
    }

    void doReadPiece() {
        // The parser moves data and size forward as it fills the buffer, so both are set anew for
        // each piece.
        auto& body = streamParser_->get().body();
        body.data = piece_.data();
        body.size = piece_.size();
        // Renewed for each piece, so a long upload may take any time as long as bytes keep coming.
        stream_.expires_after(settings_.bodyIdle);
        // Some: a piece is handed on as soon as it arrives, not once the buffer is full.
        bhttp::async_read_some(stream_, buffer_, *streamParser_,
                               [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onPiece(ec); });
    }

    void onPiece(beast::error_code ec) {
        // need_buffer only says that the piece is full.
        if (ec == bhttp::error::need_buffer) ec = {};
        if (ec) return close();
        // size now holds the space left over: 65536 - 61440 means 4096 bytes arrived.
        auto got = piece_.size() - streamParser_->get().body().size;
        if (auto refusal = sink_->write(std::string_view(piece_.data(), got))) {
            // Dropped before the refusal is written, so the sink does not live on through a slow
            // send.
            sink_.reset();
            std::visit([&](auto& r) { r.keep_alive(false); }, *refusal);
            return doWrite(std::move(*refusal));
        }
        if (!streamParser_->is_done()) return doReadPiece();
        finishStream();
    }

    void finishStream() {
        auto response = sink_->finish();
        // Read before the parser that holds the request is reset.
        bool keepAlive = streamParser_->get().keep_alive();
        sink_.reset();
        streamParser_.reset();
        std::visit([&](auto& r) { r.keep_alive(keepAlive); }, response);
        doWrite(std::move(response));
    }

    void doWrite(Response response) {
        std::visit(
            [&](auto& r) {
                using R = std::decay_t<decltype(r)>;
                // The message must outlive the asynchronous write, so the callback shares
                // ownership of it. Each alternative of the variant is written as its own type.
                auto held = std::make_shared<R>(std::move(r));
                stream_.expires_after(10min);
                bhttp::async_write(stream_, *held,
                                   [self = shared_from_this(), held](beast::error_code ec, std::size_t) {
                                       self->onWrite(ec, held->keep_alive());
                                   });
            },
            response);
    }

    void onWrite(beast::error_code ec, bool keepAlive) {
        if (ec || !keepAlive) return close();
        doReadHeader();
    }

    void close() {
        beast::error_code ignored;
        // Ends the sending side first, so the client sees the end of the answer while its own
        // bytes are still being read.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Closing with unread bytes (a refused body) resets the connection and
        // can destroy the answer in flight; read the rest for a while first.
        stream_.expires_after(5s);
        // doDrain never renews the timer, so the five seconds cover the whole drain and not each
        // read.
        doDrain(std::make_shared<std::array<char, 16 * 1024>>());
    }

    void doDrain(std::shared_ptr<std::array<char, 16 * 1024>> scratch) {
        stream_.async_read_some(asio::buffer(*scratch),
                                [self = shared_from_this(), scratch](beast::error_code ec, std::size_t) {
                                    // On end of stream, error or timeout nothing is started again.
                                    // The last reference to the Session then goes, which closes
                                    // the socket and releases the slot.
                                    if (!ec) self->doDrain(scratch);
                                });
    }

    beast::tcp_stream stream_;
    std::string address_;
    std::shared_ptr<void> slot_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::optional<bhttp::request_parser<bhttp::buffer_body>> streamParser_;
    RawRequest request_;
    std::unique_ptr<BodySink> sink_;
    std::array<char, 64 * 1024> piece_{};
    std::shared_ptr<const ServerHandlers> handlers_;
    ServerSettings settings_;
};

}  // namespace

// Shared so that a pending accept can outlast the HttpServer object.
struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
    Impl(asio::io_context& io, const tcp::endpoint& endpoint, ServerSettings s, ServerHandlers h)
        : io(io),
          acceptor(asio::make_strand(io)),
          settings(s),
          handlers(std::make_shared<const ServerHandlers>(std::move(h))),
          counts(std::make_shared<AddressCounts>(s.connectionsPerAddress)) {
        // These calls throw on failure, so an address already in use shows up in the HttpServer
        // constructor.
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
    }

    void accept() {
        // Every connection gets a strand of its own, so connections can run in parallel while the
        // steps of one stay in order.
        acceptor.async_accept(asio::make_strand(io),
                              [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                                  // A closed acceptor ends the loop; after other errors it goes on
                                  // to the next connection.
                                  if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
                                  if (!ec) self->admit(std::move(socket));
                                  self->accept();
                              });
    }

    void admit(tcp::socket socket) {
        beast::error_code ec;
        auto peer = socket.remote_endpoint(ec);
        // The client may already be gone, and then it has no address to count.
        if (ec) return;
        auto address = peer.address().to_string();
        auto slot = counts->take(address);
        // Over its share: dropped unread, before it costs more than a descriptor.
        if (!slot) return;
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket), std::move(address), std::move(slot), handlers, settings)->run();
    }

    asio::io_context& io;
    tcp::acceptor acceptor;
    ServerSettings settings;
    std::shared_ptr<const ServerHandlers> handlers;
    std::shared_ptr<AddressCounts> counts;
};

HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& endpoint, ServerSettings settings,
                       ServerHandlers handlers)
    : impl_(std::make_shared<Impl>(io, endpoint, settings, std::move(handlers))) {}

HttpServer::~HttpServer() = default;

// With port 0 in the endpoint, this gives the port the system chose.
tcp::endpoint HttpServer::localEndpoint() const { return impl_->acceptor.local_endpoint(); }

void HttpServer::start() { impl_->accept(); }

// The acceptor is closed on its own strand, so this can be called from another thread. Open
// sessions carry on.
void HttpServer::stop() {
    asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
}

}  // namespace lumo::http
