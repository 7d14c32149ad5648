#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "push/frame.hpp"
#include "push/hub.hpp"

namespace lumo::push {

struct SessionSettings {
    std::chrono::milliseconds pingInterval{30000};
    int pingTolerance = 2;                          // unanswered PINGs before the connection counts as dead
    std::chrono::milliseconds bindDeadline{20000};  // an unbound connection is closed after this
    std::size_t maxFrameBytes = 64 * 1024;
    std::size_t maxQueuedFrames = 4096;  // a client this far behind is dropped
};

// One WebSocket on /push: frames in, frames out, heartbeat.
class PushSession final : public Connection, public std::enable_shared_from_this<PushSession> {
public:
    using RequestHandler =
        std::function<std::optional<model::ReplyBody>(const std::shared_ptr<PushSession>&, const model::SentBody&)>;
    using CloseHandler = std::function<void(const Connection*)>;

    PushSession(boost::asio::ip::tcp::socket&& socket, SessionSettings settings, RequestHandler onRequest,
                CloseHandler onClose);

    void start(boost::beast::http::request<boost::beast::http::string_body>&& upgrade);
    void send(FramePtr frame) override;
    void closeAfter(FramePtr frame) override;
    // The connection proved its account; called on its own strand (from a request handler).
    void markBound() { bound_ = true; }

private:
    void onAccept(boost::beast::error_code ec);
    void read();
    void onRead(boost::beast::error_code ec);
    void handleFrame(std::string_view bytes);
    void schedulePing();
    void enqueue(FramePtr frame);
    void writeNext();
    void finish();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::asio::steady_timer pingTimer_;
    boost::asio::steady_timer bindTimer_;
    boost::beast::flat_buffer buffer_;
    SessionSettings settings_;
    RequestHandler onRequest_;
    CloseHandler onClose_;
    std::deque<FramePtr> queue_;
    bool writing_ = false;
    bool closing_ = false;  // close once the queue is flushed
    bool finished_ = false;
    int missedPings_ = 0;
    bool bound_ = false;
};

}  // namespace lumo::push
