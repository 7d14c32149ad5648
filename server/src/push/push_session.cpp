/*
 * Runs one WebSocket client from upgrade to close. Once accepted, a read loop hands decoded
 * requests to onRequest_ and queues any reply, while a repeating timer sends PINGs and counts
 * silence. Outgoing frames share queue_, and writing_ keeps one write in flight. Pending handlers
 * hold a shared_ptr to the session, so it outlives them. Dropping a peer means closing the socket:
 * the pending read then fails and leads to finish(), which reports the close once.
 */
#include "push/push_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

namespace lumo::push {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

PushSession::PushSession(asio::ip::tcp::socket&& socket, SessionSettings settings, RequestHandler onRequest,
                         CloseHandler onClose)
    : ws_(std::move(socket)),
      pingTimer_(ws_.get_executor()),
      bindTimer_(ws_.get_executor()),
      settings_(settings),
      onRequest_(std::move(onRequest)),
      onClose_(std::move(onClose)) {}

void PushSession::start(beast::http::request<beast::http::string_body>&& upgrade) {
    // The values are handshake timeout, idle timeout and keep-alive pings. The last two are off
    // because schedulePing() does its own liveness check.
    websocket::stream_base::timeout timeouts{std::chrono::seconds(30), websocket::stream_base::none(), false};
    ws_.set_option(timeouts);
    // A larger message fails the read, which ends the session.
    ws_.read_message_max(settings_.maxFrameBytes);
    ws_.binary(true);
    auto request = std::make_shared<beast::http::request<beast::http::string_body>>(std::move(upgrade));
    asio::dispatch(ws_.get_executor(), [self = shared_from_this(), request] {
        self->ws_.async_accept(*request, [self, request](beast::error_code ec) { self->onAccept(ec); });
    });
}

void PushSession::onAccept(beast::error_code ec) {
    if (ec) return finish();
    // Connections that never bind hold a descriptor for nothing.
    bindTimer_.expires_after(settings_.bindDeadline);
    // markBound() leaves this timer running, so the flag is checked on expiry.
    bindTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->bound_ || self->finished_) return;
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
    schedulePing();
    read();
}

void PushSession::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void PushSession::onRead(beast::error_code ec) {
    if (ec) return finish();
    // Reset before parsing, so even a frame that handleFrame() drops counts as life.
    missedPings_ = 0;  // any frame proves the peer is alive
    auto data = buffer_.cdata();
    handleFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
    // Consumed after handling, because the view passed on points into this buffer.
    buffer_.consume(buffer_.size());
    if (!finished_) read();
}

void PushSession::handleFrame(std::string_view bytes) {
    auto frame = parseFrame(bytes);
    // Unknown types and undecodable bodies are dropped; the connection stays.
    if (!frame || frame->type != FrameType::SentBody) return;
    model::SentBody body;
    if (!body.ParseFromArray(frame->body.data(), static_cast<int>(frame->body.size()))) return;
    if (auto reply = onRequest_(shared_from_this(), body))
        enqueue(std::make_shared<const std::string>(encodeReply(*reply)));
}

void PushSession::schedulePing() {
    pingTimer_.expires_after(settings_.pingInterval);
    pingTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->finished_) return;
        // With the defaults of 30 s and 2, a silent peer gets PINGs at 30 s and 60 s and is
        // dropped at 90 s.
        if (self->missedPings_ >= self->settings_.pingTolerance) {
            // Dead peer: drop without a closing handshake.
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
            return;
        }
        ++self->missedPings_;
        self->enqueue(std::make_shared<const std::string>(pingFrame()));
        self->schedulePing();
    });
}

void PushSession::send(FramePtr frame) {
    // Posting moves the work to the stream's executor, where the queue and flags are used without
    // a lock.
    asio::post(ws_.get_executor(),
               [self = shared_from_this(), frame = std::move(frame)]() mutable { self->enqueue(std::move(frame)); });
}

void PushSession::closeAfter(FramePtr frame) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
        // Queued before closing_ is set, since enqueue() refuses frames afterwards. A null frame
        // just closes.
        if (frame) self->enqueue(std::move(frame));
        self->closing_ = true;
        if (!self->writing_) self->writeNext();
    });
}

void PushSession::enqueue(FramePtr frame) {
    if (finished_ || closing_) return;
    // The frame being written stays at the front and counts towards the limit.
    if (queue_.size() >= settings_.maxQueuedFrames) {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
    }
    queue_.push_back(std::move(frame));
    if (!writing_) writeNext();
}

void PushSession::writeNext() {
    if (finished_) return;
    if (queue_.empty()) {
        if (closing_) {
            // Stays true during the close handshake, so a second closeAfter() cannot start
            // another.
            writing_ = true;
            ws_.async_close(websocket::close_code::normal,
                            [self = shared_from_this()](beast::error_code) { self->finish(); });
        } else {
            writing_ = false;
        }
        return;
    }
    writing_ = true;
    // The handler keeps its own reference because asio::buffer does not own the bytes.
    auto frame = queue_.front();
    ws_.async_write(asio::buffer(*frame), [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
        if (ec) return self->finish();
        self->queue_.pop_front();
        self->writeNext();
    });
}

void PushSession::finish() {
    // Read, write and close failures can each arrive here, so the flag keeps onClose_ to one call.
    if (finished_) return;
    finished_ = true;
    pingTimer_.cancel();
    bindTimer_.cancel();
    queue_.clear();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    onClose_(this);
}

}  // namespace lumo::push
