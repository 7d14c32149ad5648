/*
 * One thread accepts connections and gives each its own thread, which reads a single request,
 * records it, copies the reply scripted for its target and writes head and pieces to the socket.
 * Tests call on() before the client asks, since an unknown target gets a 404, and release() to let
 * gated pieces out. mutex_ guards the replies, the record, the permits, the stop flag and the
 * connection lists, while released_ wakes writers waiting for a permit.
 */
#pragma once
// A small HTTP/1.1 server for host tests (Boost.Beast, header-only) on 127.0.0.1. Each path answers with
// a scripted reply whose body pieces can be held back until the test releases them, so a test decides
// exactly what the client has received when it acts.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumo::testing {

struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> chunks;             // body pieces, written in order
    std::optional<std::uint64_t> contentLength;  // declared length; none: the body ends when the connection does
    bool gated = false;                          // each piece waits for one release()
    std::vector<std::pair<std::string, std::string>> headers;

    // The length is taken before the move, while bytes still holds the body.
    static Reply body(std::string bytes) {
        Reply r;
        r.contentLength = bytes.size();
        r.chunks = {std::move(bytes)};
        return r;
    }
};

// accept is empty when the request carried no Accept header.
struct SeenRequest {
    std::string target;
    std::string accept;
};

class HttpServer {
public:
    // Port 0 lets the system pick a free port, which url() reads back. The thread starts in the
    // body, when even the members declared after accepting_ are initialised.
    HttpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        acceptor_.listen();
        accepting_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters: the flag is set before the wake-up connection so the accept loop ends on
    // it, and that loop is joined before the connections are collected so none can be added later.
    ~HttpServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        boost::system::error_code ignored;
        {
            // A blocked accept() only returns for a connection: make one.
            tcp::socket wake(io_);
            wake.connect(acceptor_.local_endpoint(), ignored);
        }
        if (accepting_.joinable()) accepting_.join();
        acceptor_.close(ignored);
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            // Ends reads and writes that would otherwise block their threads and the joins below.
            for (auto& socket : sockets_) socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            connections.swap(connections_);
        }
        // Joined without the lock, because serve() and takePermit() may still need it to finish.
        for (auto& t : connections) t.join();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
    }
    // Replaces an earlier reply for the path; one already being sent is a copy and does not
    // change. The path must equal the whole request target, query included.
    void on(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    // Lets `pieces` more held body pieces go out.
    void release(int pieces = 1) {
        {
            std::lock_guard lock(mutex_);
            permits_ += pieces;
        }
        released_.notify_all();
    }
    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    using tcp = boost::asio::ip::tcp;

    void acceptLoop() {
        while (true) {
            auto socket = std::make_shared<tcp::socket>(io_);
            boost::system::error_code ec;
            acceptor_.accept(*socket, ec);
            std::lock_guard lock(mutex_);
            if (ec || stopping_) return;
            sockets_.push_back(socket);
            connections_.emplace_back([this, socket] { serve(*socket); });
        }
    }

    // Uses up one permit, or returns false once the server stops, even if permits are left.
    bool takePermit() {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return stopping_ || permits_ > 0; });
        if (stopping_) return false;
        --permits_;
        return true;
    }

    void serve(tcp::socket& socket) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        const std::string target(request.target());
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            // Recorded before any reply byte goes out, so a client that has an answer finds its
            // request in requests().
            requests_.push_back({target, std::string(request[http::field::accept])});
            const auto it = replies_.find(target);
            if (it == replies_.end()) {
                reply.status = 404;
                reply.reason = "Not Found";
                reply.chunks = {"missing"};
                reply.contentLength = 7;
            } else {
                // Copied so that the slow writes below run without the mutex.
                reply = it->second;
            }
        }
        std::string head =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\nConnection: close\r\n";
        // The declared length is not compared with the pieces, so a reply can promise more bytes
        // than it sends.
        if (reply.contentLength) head += "Content-Length: " + std::to_string(*reply.contentLength) + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        head += "\r\n";
        boost::asio::write(socket, boost::asio::buffer(head), ec);
        for (const auto& piece : reply.chunks) {
            if (ec || (reply.gated && !takePermit())) break;
            boost::asio::write(socket, boost::asio::buffer(piece), ec);
        }
        // Closing only the sending half ends a body of undeclared length and still allows reading.
        socket.shutdown(tcp::socket::shutdown_send, ec);
        // Drain until the client closes, so it sees an orderly end of the body.
        char sink[256];
        while (!ec) socket.read_some(boost::asio::buffer(sink), ec);
    }

    // Declared first because the acceptor and the sockets are built on it and must be destroyed
    // before it.
    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Reply> replies_;
    std::vector<SeenRequest> requests_;
    std::vector<std::shared_ptr<tcp::socket>> sockets_;
    std::vector<std::thread> connections_;
    std::thread accepting_;
    // One pool for all gated replies; permits released before a writer waits are kept for it.
    int permits_ = 0;
    bool stopping_ = false;
};

}  // namespace lumo::testing
