// Baseline for the push benchmark: a bare Boost.Beast service that accepts the
// same binds and message posts and fans out the same protobuf frames, with the
// accounts held in memory and nothing stored, checked or kept for later.
// Boost 1.74's asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "push.pb.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace model = com::quorvix::plat::sdk::web::model;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using FramePtr = std::shared_ptr<const std::string>;

// Serves HTTP on a loopback port, where a connection either posts messages or upgrades to a
// WebSocket that receives them. A socket starts in an HttpSession, and an upgrade request passes
// it to a WsSession, which registers in the Hub once its token and uid match the Directory. Other
// requests go to Service, which finds the sender by token, builds a protobuf message and hands it
// to the receivers' sessions found in the Hub. Directory does not change after main loads it, so
// threads read it without a lock, while Hub guards its map with a mutex.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Accounts from the bench seed: token -> uid, uid -> group, group -> members.
struct Directory {
    std::unordered_map<std::string, std::int64_t> uidByToken;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> members;

    // Reads uid, token, group and partner from each entry and stops at the first one that does not
    // parse. The partner is read just to step past it, since a one-to-one request names its
    // receiver itself.
    explicit Directory(const std::string& file) {
        std::ifstream in(file);
        std::int64_t uid, group, partner;
        std::string token;
        while (in >> uid >> token >> group >> partner) {
            uidByToken[token] = uid;
            members[group].push_back(uid);
        }
    }
};

class WsSession;

class Hub {
public:
    // A later bind for the same uid replaces the earlier one, so pushes go to the newest
    // connection.
    void bind(std::int64_t uid, const std::shared_ptr<WsSession>& s) {
        std::lock_guard lock(mutex_);
        byUid_[uid] = s;
    }
    // Erases the entry only if it still points at the closing session. If uid 7 binds on A and
    // then on B, the late close of A finds B here and leaves it alone.
    void unbind(std::int64_t uid, const WsSession* s) {
        std::lock_guard lock(mutex_);
        auto it = byUid_.find(uid);
        if (it != byUid_.end() && it->second.lock().get() == s) byUid_.erase(it);
    }
    // Gives null both for an unknown uid and for a session that is already gone. The shared
    // pointer keeps the session alive after the lock is released.
    std::shared_ptr<WsSession> find(std::int64_t uid) {
        std::lock_guard lock(mutex_);
        auto it = byUid_.find(uid);
        return it == byUid_.end() ? nullptr : it->second.lock();
    }

private:
    std::mutex mutex_;
    // Weak pointers, so the map never keeps a session alive; the handlers of its pending
    // operations do that.
    std::unordered_map<std::int64_t, std::weak_ptr<WsSession>> byUid_;
};

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket&& socket, const Directory& directory, Hub& hub)
        : ws_(std::move(socket)), directory_(directory), hub_(hub) {}

    void start(bhttp::request<bhttp::string_body> upgrade) {
        auto request = std::make_shared<bhttp::request<bhttp::string_body>>(std::move(upgrade));
        ws_.binary(true);
        ws_.async_accept(*request, [self = shared_from_this(), request](beast::error_code ec) {
            if (!ec) self->read();
        });
    }

    void send(FramePtr frame) {
        // Callers run on other connections' strands, so the queue is touched only after hopping to
        // this session's own executor.
        asio::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)] {
            self->queue_.push_back(frame);
            // The frame being written stays at the front until its write ends, so a size of 1
            // after the push means no write is running. Beast allows one outstanding write per
            // stream.
            if (self->queue_.size() == 1) self->writeNext();
        });
    }

private:
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->hub_.unbind(self->uid_, self.get());
            auto data = self->buffer_.cdata();
            std::string_view bytes(static_cast<const char*>(data.data()), data.size());
            // The first byte is the frame type and 3 carries a SentBody; frames of another type,
            // or without a body, are skipped.
            if (bytes.size() > 1 && bytes[0] == 3) self->onSent(bytes.substr(1));
            // Must follow onSent, because bytes is a view into this buffer.
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }

    void onSent(std::string_view body) {
        model::SentBody sent;
        if (!sent.ParseFromArray(body.data(), static_cast<int>(body.size())) || sent.key() != "client_bind") return;
        auto token = directory_.uidByToken.find(sent.data().at("token"));
        model::ReplyBody reply;
        reply.set_key("client_bind");
        reply.set_timestamp(nowMs());
        if (token != directory_.uidByToken.end() && std::to_string(token->second) == sent.data().at("uid")) {
            uid_ = token->second;
            // Binding comes before the reply is queued, so a client that has seen code 200 can
            // already be found by senders.
            hub_.bind(uid_, shared_from_this());
            reply.set_code("200");
        } else {
            reply.set_code("401");
        }
        // Runs inside the read handler, already on the session's strand, so it can use the queue
        // without a post.
        queue_.push_back(std::make_shared<const std::string>(std::string(1, '\x04') + reply.SerializeAsString()));
        if (queue_.size() == 1) writeNext();
    }

    void writeNext() {
        ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->writeNext();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    const Directory& directory_;
    Hub& hub_;
    beast::flat_buffer buffer_;
    std::deque<FramePtr> queue_;
    std::int64_t uid_ = 0;
};

class Service {
public:
    Service(const Directory& directory, Hub& hub) : directory_(directory), hub_(hub) {}

    // The same envelope and frames as the real service, minus storage and checks.
    std::string handle(const bhttp::request<bhttp::string_body>& request) {
        auto token = directory_.uidByToken.find(std::string(request["access-token"]));
        auto body = json::parse(request.body(), nullptr, false);
        // Parsing is set not to throw; bad JSON gives a discarded value, which is not an object.
        // The HTTP status stays 200 and the code in the body tells the outcome.
        if (token == directory_.uidByToken.end() || !body.is_object()) return R"({"code":500,"message":"bad"})";
        auto from = token->second;
        model::Message m;
        // Atomic because requests run on several threads at once; the first id given out is 1001.
        m.set_id(++ids_);
        m.set_content(body.value("content", ""));
        m.set_title(body.value("title", "{}"));
        m.set_format("0");
        m.set_timestamp(nowMs());
        if (request.target() == "/message") {
            auto peer = body.value("uid", std::int64_t{0});
            m.set_action("0");
            m.set_sender(std::to_string(from));
            m.set_receiver(std::to_string(peer));
            deliver(peer, m);
        } else if (request.target() == "/message/group") {
            auto group = body.value("groupId", std::int64_t{0});
            m.set_action("3");
            // A group message names the group as sender and carries the author's uid in extra.
            m.set_sender(std::to_string(group));
            m.set_extra(std::to_string(from));
            for (auto uid : directory_.members.at(group)) {
                if (uid == from) continue;
                // One message object serves the whole group: deliver serializes it before
                // returning, so changing the receiver for the next member does not affect frames
                // already queued.
                m.set_receiver(std::to_string(uid));
                deliver(uid, m);
            }
        }
        return json{{"code", 200}, {"message", "success"}, {"data", m.id()}, {"timestamp", m.timestamp()}}.dump();
    }

private:
    void deliver(std::int64_t uid, const model::Message& m) {
        if (auto s = hub_.find(uid)) s->send(std::make_shared<const std::string>(std::string(1, '\x02') + m.SerializeAsString()));
    }

    const Directory& directory_;
    Hub& hub_;
    std::atomic<std::int64_t> ids_{1000};
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Service& service, const Directory& directory, Hub& hub)
        : stream_(std::move(socket)), service_(service), directory_(directory), hub_(hub) {}

    void read() {
        request_ = {};
        bhttp::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (websocket::is_upgrade(self->request_)) {
                return std::make_shared<WsSession>(self->stream_.release_socket(), self->directory_, self->hub_)
                    ->start(std::move(self->request_));
            }
            // Shared with the write handler, which keeps the response alive until it is sent. The
            // next request is read only after that.
            auto response = std::make_shared<bhttp::response<bhttp::string_body>>(bhttp::status::ok, 11);
            response->set(bhttp::field::content_type, "application/json; charset=utf-8");
            response->body() = self->service_.handle(self->request_);
            response->keep_alive(self->request_.keep_alive());
            response->prepare_payload();
            bhttp::async_write(self->stream_, *response, [self, response](beast::error_code ec, std::size_t) {
                if (!ec && response->keep_alive()) self->read();
            });
        });
    }

private:
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    bhttp::request<bhttp::string_body> request_;
    Service& service_;
    const Directory& directory_;
    Hub& hub_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lumo-push-baseline ACCOUNTS_FILE THREADS\n";
        return 2;
    }
    rlimit limit{};
    // Raises the soft limit on open files to the hard limit, as each connection takes a
    // descriptor.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    Directory directory(argv[1]);
    Hub hub;
    Service service(directory, hub);
    int threads = std::stoi(argv[2]);
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::function<void()> accept = [&] {
        // Each connection gets its own strand, so its handlers never overlap even with several
        // threads in run(), and the session classes need no locks of their own.
        acceptor.async_accept(asio::make_strand(io), [&](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<HttpSession>(std::move(socket), service, directory, hub)->read();
            }
            accept();
        });
    };
    accept();
    // Port 0 above lets the system choose, so this line is how a caller learns the port; endl
    // flushes it at once.
    std::cout << "lumo-push-baseline listening on http://127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
    std::vector<std::thread> workers;
    // The main thread also runs the loop, so THREADS = 4 starts three workers.
    for (int i = 1; i < threads; ++i) workers.emplace_back([&] { io.run(); });
    io.run();
    for (auto& t : workers) t.join();
}
