// Load generator for the push benchmark. Seeds bench accounts straight into a
// data directory, then drives a push service (lumo-server or the raw baseline)
// over loopback: fan-out throughput, send-to-push latency, idle memory.
// Mode "load" measures throughput and latency, "fanout" throughput only, "idle" memory.
// Boost 1.74's asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "crypto/crypto.hpp"
#include "push.pb.h"
#include "store/sqlite_store.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace model = com::quorvix::plat::sdk::web::model;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Plays the clients of a push service and prints what it measures as name=value pairs. A seed pass
// first writes the accounts file; run() then reads it, lets Fleet bind one PushClient per account
// and starts the measurements. Posters send messages over HTTP, and the resulting pushes travel
// from PushClient through Fleet to the handler that the current measurement has set. One thread
// drives a single io_context, so counters and queues need no locks, and network work advances only
// inside runUntil(). The accounts vector must outlive the connections and not be resized, because
// they hold references into it.
struct Account {
    std::int64_t uid = 0;
    std::string token;
    std::int64_t group = 0;
    std::int64_t partner = 0;  // a friend, for one-to-one messages
};

// Keeps the order of the file, which matters because a run connects the first N accounts and so
// takes whole groups and friend pairs from the front. Reading stops at the first entry that does
// not parse.
std::vector<Account> readAccounts(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::vector<Account> out;
    Account a;
    while (in >> a.uid >> a.token >> a.group >> a.partner) out.push_back(a);
    return out;
}

// Users in blocks of `groupSize` that share a group; neighbours (2k, 2k+1) are
// friends. Sessions are created directly, their tokens written to `outFile`.
void seed(const std::string& dataDir, std::size_t users, std::size_t groupSize, const std::string& outFile) {
    lumo::crypto::initialize();
    std::filesystem::create_directories(dataDir);
    lumo::store::SqliteStore store(std::filesystem::path(dataDir) / "lumo.db");
    std::vector<Account> accounts(users);
    for (std::size_t i = 0; i < users; ++i) {
        char phone[32];
        // The index is padded to eight digits, so i = 42 gives +8619900000042 and no two users of
        // a seed share a number.
        std::snprintf(phone, sizeof phone, "+86199%08zu", i);
        auto uid = store.createUser({.telephone = phone,
                                     .name = "bench" + std::to_string(i),
                                     .passwordHash = "bench-no-login",
                                     .createTime = 1});
        if (!uid) throw std::runtime_error("seed: telephone taken; the data directory must be empty");
        accounts[i].uid = *uid;
        // The plain token goes to the accounts file for the clients to present, while the store is
        // given its hash.
        accounts[i].token = lumo::crypto::randomHex(32);
        store.createSession(lumo::crypto::tokenHash(accounts[i].token), *uid);
    }
    // With 10 users and groupSize 4 the blocks are 0-3, 4-7 and 8-9, the last one shorter. The
    // first user of a block is its owner and gets type 1. groupSize must be at least 1 for the
    // loop to advance.
    for (std::size_t start = 0; start < users; start += groupSize) {
        std::vector<lumo::store::GroupMember> members;
        for (std::size_t i = start; i < std::min(users, start + groupSize); ++i)
            members.push_back({.userId = accounts[i].uid, .type = i == start ? 1 : 0, .createTime = 1});
        auto gid = store.createGroup({.name = "bench", .ownerId = accounts[start].uid, .createTime = 1}, members);
        for (std::size_t i = start; i < std::min(users, start + groupSize); ++i) accounts[i].group = gid;
    }
    // Pairs 0 with 1, 2 with 3 and so on. With an odd number of users the last one has no friend
    // and keeps partner 0.
    for (std::size_t i = 0; i + 1 < users; i += 2) {
        store.acceptFriend(accounts[i].uid, accounts[i + 1].uid, "");
        accounts[i].partner = accounts[i + 1].uid;
        accounts[i + 1].partner = accounts[i].uid;
    }
    std::ofstream out(outFile);
    // One line per user in the field order that readAccounts() expects. The fields hold no spaces,
    // so plain stream extraction can split them.
    for (const auto& a : accounts) out << a.uid << ' ' << a.token << ' ' << a.group << ' ' << a.partner << '\n';
}

class Fleet;

// One bound push connection.
class PushClient : public std::enable_shared_from_this<PushClient> {
public:
    PushClient(asio::io_context& io, Fleet& fleet, const Account& account) : ws_(io), fleet_(fleet), account_(account) {}
    void start(const tcp::endpoint& endpoint);
    // Closes the TCP socket without a WebSocket close handshake; the error code is dropped because
    // the run is over by then.
    void close() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void read();
    void onFrame(std::string_view bytes);
    void write(std::string frame);
    void writeNext();

    websocket::stream<beast::tcp_stream> ws_;
    Fleet& fleet_;
    // Refers into the caller's accounts vector instead of holding a copy.
    const Account& account_;
    beast::flat_buffer buffer_;
    std::deque<std::string> out_;
    // True from the start of a write until the queue has run empty, so that write() never starts a
    // second one alongside it.
    bool writing_ = false;
    bool bound_ = false;
};

class Fleet {
public:
    using MessageHandler = std::function<void(const model::Message&)>;
    Fleet(asio::io_context& io, tcp::endpoint endpoint) : io_(io), endpoint_(endpoint) {}

    // Opens one connection per account, at most `parallel` handshakes at a time.
    void open(const std::vector<Account>& accounts, std::size_t count, std::size_t parallel = 200) {
        // Takes the first count accounts, so count must not exceed the vector's size; run() checks
        // this beforehand. With 1000 accounts and parallel 200, 200 connections start here and
        // settled() starts the rest.
        pending_ = {accounts.begin(), accounts.begin() + static_cast<std::ptrdiff_t>(count)};
        for (std::size_t i = 0; i < parallel; ++i) openNext();
    }
    void onMessage(MessageHandler handler) { handler_ = std::move(handler); }
    void closeAll() {
        for (auto& c : clients_) c->close();
    }

    std::size_t bound = 0;
    std::size_t failed = 0;

private:
    friend class PushClient;
    void openNext() {
        if (pending_.empty()) return;
        // Refers to the account itself, not to the queue's wrapper, so it stays valid after the
        // pop below.
        const Account& a = pending_.front();
        pending_.pop_front();
        clients_.push_back(std::make_shared<PushClient>(io_, *this, a));
        clients_.back()->start(endpoint_);
    }
    // Called when a connection has been bound or has failed. Either result frees a slot, so the
    // next pending account is started; without this the opening would stop after the first batch.
    void settled(bool ok) {
        ok ? ++bound : ++failed;
        openNext();
    }
    void message(const model::Message& m) {
        // The handler is empty between measurements, and messages arriving then are dropped.
        if (handler_) handler_(m);
    }

    asio::io_context& io_;
    tcp::endpoint endpoint_;
    std::deque<std::reference_wrapper<const Account>> pending_;
    std::vector<std::shared_ptr<PushClient>> clients_;
    MessageHandler handler_;
};

void PushClient::start(const tcp::endpoint& endpoint) {
    beast::get_lowest_layer(ws_).async_connect(endpoint, [self = shared_from_this()](beast::error_code ec) {
        // A failed connect or handshake still has to be reported, or its slot would never be
        // passed on and connectFleet() would wait for its full time limit.
        if (ec) return self->fleet_.settled(false);
        // Frames are a type byte followed by protobuf data, which need not be valid UTF-8 as a
        // text message would have to be.
        self->ws_.binary(true);
        self->ws_.async_handshake("127.0.0.1", "/push", [self](beast::error_code ec) {
            if (ec) return self->fleet_.settled(false);
            model::SentBody bind;
            bind.set_key("client_bind");
            bind.set_timestamp(1);
            auto& data = *bind.mutable_data();
            data["uid"] = std::to_string(self->account_.uid);
            data["token"] = self->account_.token;
            data["channel"] = "web";
            data["deviceId"] = "bench-" + std::to_string(self->account_.uid);
            data["deviceName"] = "bench";
            // Type byte 3 marks a client request. The connection counts as bound only when the
            // reply arrives in onFrame(), not when this is written.
            self->write(std::string(1, '\x03') + bind.SerializeAsString());
            self->read();
        });
    });
}

void PushClient::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // A connection lost before its bind was accepted counts as failed; one lost later
            // leaves the fleet's counts as they were.
            if (!self->bound_) self->fleet_.settled(false);
            return;
        }
        auto data = self->buffer_.cdata();
        self->onFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        // Comes after onFrame(), which works on a view into this buffer. Without it the next
        // message would be appended to the old one.
        self->buffer_.consume(self->buffer_.size());
        self->read();
    });
}

// Dispatches on the first byte: 1 is answered with a pong, 2 carries a pushed Message and 4 a
// reply to a request. Other types are ignored.
void PushClient::onFrame(std::string_view bytes) {
    if (bytes.empty()) return;
    auto body = bytes.substr(1);
    switch (bytes[0]) {
        case 1:
            // The length is given because the leading zero byte would otherwise end the string at
            // once.
            write(std::string("\0PONG", 5));
            break;
        case 2: {
            model::Message m;
            if (m.ParseFromArray(body.data(), static_cast<int>(body.size()))) fleet_.message(m);
            break;
        }
        case 4: {
            model::ReplyBody reply;
            // Once the connection is bound, a further bind reply is ignored, so it cannot raise
            // the fleet's count twice.
            if (!bound_ && reply.ParseFromArray(body.data(), static_cast<int>(body.size())) &&
                reply.key() == "client_bind") {
                bound_ = reply.code() == "200";
                fleet_.settled(bound_);
            }
            break;
        }
        default:
            break;
    }
}

void PushClient::write(std::string frame) {
    out_.push_back(std::move(frame));
    if (!writing_) writeNext();
}

void PushClient::writeNext() {
    if (out_.empty()) {
        writing_ = false;
        return;
    }
    writing_ = true;
    // The buffer points into the front element, which therefore stays queued until the write ends.
    // Adding to the back of a deque leaves references to its elements valid.
    ws_.async_write(asio::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->out_.pop_front();
        self->writeNext();
    });
}

// A keep-alive HTTP connection that posts one JSON request at a time.
class Poster : public std::enable_shared_from_this<Poster> {
public:
    using Done = std::function<void(bool ok)>;
    Poster(asio::io_context& io, tcp::endpoint endpoint) : stream_(io), endpoint_(endpoint) {}

    // Starts a request and returns; done is called once with the outcome. The request, the
    // response and the callback are single members, so the next post must wait until done has been
    // called. The first post connects, and later ones reuse the connection while it lasts.
    void post(const std::string& target, const std::string& token, std::string body, Done done) {
        request_ = {bhttp::verb::post, target, 11};
        request_.set(bhttp::field::host, "127.0.0.1");
        request_.set(bhttp::field::content_type, "application/json");
        request_.set("access-token", token);
        request_.keep_alive(true);
        request_.body() = std::move(body);
        request_.prepare_payload();
        done_ = std::move(done);
        if (connected_) return send();
        stream_.async_connect(endpoint_, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->finish(false);
            self->connected_ = true;
            self->stream_.socket().set_option(tcp::no_delay(true));
            self->send();
        });
    }

private:
    void send() {
        bhttp::async_write(stream_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->finish(false);
            // A fresh response, so that nothing from the previous answer is left when the next one
            // is parsed.
            self->response_ = {};
            bhttp::async_read(self->stream_, self->buffer_, self->response_,
                              [self](beast::error_code ec, std::size_t) {
                                  // The HTTP status alone is not enough, since a service may
                                  // report a refusal in the envelope under status 200. The search
                                  // expects compact JSON, with no space after the colon.
                                  self->finish(!ec && self->response_.result() == bhttp::status::ok &&
                                               self->response_.body().find("\"code\":200") != std::string::npos);
                              });
        });
    }
    void finish(bool ok) {
        if (!ok) {
            // Makes the next post open a new connection instead of writing to the closed one. This
            // also happens after a refused message, not just after a network error.
            connected_ = false;
            beast::error_code ignored;
            stream_.socket().close(ignored);
        }
        // Moved out first because the callback often calls post() again, which assigns done_; the
        // function being run must not be replaced under itself.
        auto done = std::move(done_);
        done(ok);
    }

    beast::tcp_stream stream_;
    tcp::endpoint endpoint_;
    beast::flat_buffer buffer_;
    bhttp::request<bhttp::string_body> request_;
    bhttp::response<bhttp::string_body> response_;
    Done done_;
    bool connected_ = false;
};

// Runs the loop until `done` holds or the deadline passes; false on timeout.
bool runUntil(asio::io_context& io, const std::function<bool()>& done, Clock::duration limit) {
    auto deadline = Clock::now() + limit;
    // The condition is checked before the deadline, so one that already holds succeeds even with
    // no time left. It is looked at again after each slice of up to 5 ms, so the return can lag
    // the event by about that much; measurements take their times in the handlers instead.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        io.run_for(std::chrono::milliseconds(5));
    }
    return true;
}

// User + system CPU seconds the process has used so far.
double cpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last closing one.
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // The text after the name starts at field 3, the process state. Fields 14 and 15 are user and
    // system time in clock ticks: with 100 ticks a second, 250 and 50 ticks give 3 seconds.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Returns the resident memory in kB, or -1 if the process has no readable status. stol skips the
// padding before the number and stops at the unit after it.
long rssKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The content is inserted without JSON escaping, so callers pass plain text such as t12. idKey
// selects the kind of target: uid for a friend, groupId for a group.
std::string messageBody(const char* idKey, std::int64_t id, const std::string& content) {
    return std::string("{\"") + idKey + "\":" + std::to_string(id) + ",\"content\":\"" + content +
           "\",\"format\":0,\"title\":\"{}\"}";
}

bool connectFleet(asio::io_context& io, Fleet& fleet, const std::vector<Account>& accounts, std::size_t clients) {
    auto t0 = Clock::now();
    fleet.open(accounts, clients);
    // Waits for each client to settle either way, for at most three minutes. The result of the
    // wait is not needed, because the count of bound clients below decides.
    runUntil(io, [&] { return fleet.bound + fleet.failed >= clients; }, std::chrono::seconds(180));
    std::cout << "bound=" << fleet.bound << " failed=" << fleet.failed << " connect_s=" << secondsSince(t0) << '\n';
    return fleet.bound == clients;
}


struct Target {
    asio::io_context& io;
    tcp::endpoint endpoint;
    std::vector<std::shared_ptr<Poster>> posters;

    // Grows the pool to n and keeps existing posters, so a later measurement reuses connections
    // that are already open.
    void makePosters(std::size_t n) {
        while (posters.size() < n) posters.push_back(std::make_shared<Poster>(io, endpoint));
    }
};

// Group messages from members, `inflight` requests at a time; counts the
// deliveries to the other members' connections.
void throughput(Target& target, Fleet& fleet, const std::vector<Account>& accounts, std::size_t clients,
                std::size_t messages, std::size_t inflight, int pid) {
    std::map<std::int64_t, std::vector<const Account*>> groups;
    // Groups only the connected accounts, since members without a connection cannot receive
    // anything that would be counted.
    for (std::size_t i = 0; i < clients; ++i) groups[accounts[i].group].push_back(&accounts[i]);
    std::vector<const std::vector<const Account*>*> order;
    for (auto& [_, members] : groups) order.push_back(&members);

    std::size_t expected = 0, delivered = 0, next = 0, answered = 0, refused = 0;
    // A message reaches each connected member but its sender. With 4 groups of 50 and 2000
    // messages that makes 2000 * 49 = 98000 deliveries.
    for (std::size_t k = 0; k < messages; ++k) expected += order[k % order.size()]->size() - 1;
    auto last = Clock::now();
    fleet.onMessage([&](const model::Message& m) {
        if (m.action() != "3") return;
        ++delivered;
        last = Clock::now();
    });

    std::function<void(Poster&)> sendNext = [&](Poster& p) {
        if (next >= messages) return;
        auto k = next++;
        const auto& members = *order[k % order.size()];
        // Messages go round the groups, and the sender moves on by one member after each full
        // round. With 3 groups of 4, message 7 goes to group 7 % 3 = 1 from member 7 / 3 = 2.
        const Account& from = *members[(k / order.size()) % members.size()];
        p.post("/message/group", from.token, messageBody("groupId", from.group, "t" + std::to_string(k)),
               [&, poster = &p](bool ok) {
                   ++answered;
                   if (!ok) ++refused;
                   // Each answer starts the next request on the same poster, which keeps the
                   // number in flight constant until the messages run out.
                   sendNext(*poster);
               });
    };
    target.makePosters(inflight);
    auto cpu0 = cpuSeconds(pid);
    auto t0 = Clock::now();
    last = t0;
    for (std::size_t i = 0; i < inflight; ++i) sendNext(*target.posters[i]);
    runUntil(target.io, [&] { return answered == messages; }, std::chrono::seconds(120));
    // Deliveries still in flight get a short grace period, without a stall counting as throughput.
    runUntil(target.io, [&] { return delivered >= expected || std::chrono::duration<double>(Clock::now() - last).count() > 3; },
             std::chrono::seconds(30));
    // Measured up to the last delivery, so the time spent waiting for stragglers does not lower
    // the rate.
    double seconds = std::chrono::duration<double>(last - t0).count();
    std::cout << "group_size=" << order.front()->size() << " messages=" << answered << " refused=" << refused
              << " deliveries=" << delivered << " expected=" << expected << " seconds=" << seconds << '\n';
    // The machine may be shared: deliveries per second of the service's own CPU time as well.
    auto cpu = cpuSeconds(pid) - cpu0;
    std::cout << "deliveries_per_s=" << static_cast<double>(delivered) / seconds << '\n'
              << "service_cpu_s=" << cpu << '\n'
              << "deliveries_per_cpu_s=" << static_cast<double>(delivered) / cpu << '\n';
    // The handler refers to local variables of this function, so it has to be removed before they
    // go out of scope.
    fleet.onMessage(nullptr);
}

// One-to-one messages at a fixed rate, scheduled open-loop: the latency of a
// message runs from its scheduled send time to its arrival at the receiver.
void latency(Target& target, Fleet& fleet, const std::vector<Account>& accounts, std::size_t clients, double rate,
             double seconds, std::size_t pool, int pid) {
    // At rate 2000 for 10 seconds this is 20000 messages, of which the first 2000 are warm-up and
    // left out of the percentiles.
    auto total = static_cast<std::size_t>(rate * seconds);
    auto warmup = static_cast<std::size_t>(rate);  // the first second
    std::vector<Clock::time_point> due(total);
    // -1 marks a message that has not arrived yet.
    std::vector<double> ms(total, -1);
    std::size_t received = 0, answered = 0, refused = 0, next = 0;
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    fleet.onMessage([&](const model::Message& m) {
        if (m.action() != "0" || m.content().size() < 2 || m.content()[0] != 'l') return;
        std::size_t k = 0;
        auto text = std::string_view(m.content()).substr(1);
        // The number after the l is the message's index, which links an arrival to its scheduled
        // time. Text that does not parse, an index out of range and a second arrival of the same
        // message are skipped.
        if (std::from_chars(text.data(), text.data() + text.size(), k).ec != std::errc{} || k >= total || ms[k] >= 0)
            return;
        ms[k] = std::chrono::duration<double, std::milli>(Clock::now() - due[k]).count();
        ++received;
    });

    std::deque<std::size_t> backlog;
    std::vector<Poster*> idle;
    std::function<void(Poster&, std::size_t)> send = [&](Poster& p, std::size_t k) {
        // Senders take turns, and each writes to its seeded friend. Friends are neighbours in the
        // file, so an even number of clients has both ends of each pair connected.
        const Account& from = accounts[k % clients];
        p.post("/message", from.token, messageBody("uid", from.partner, "l" + std::to_string(k)),
               [&, poster = &p](bool ok) {
                   ++answered;
                   if (!ok) ++refused;
                   // A poster that finishes takes the oldest waiting message first and goes idle
                   // only when none is waiting.
                   if (backlog.empty()) return idle.push_back(poster);
                   auto n = backlog.front();
                   backlog.pop_front();
                   send(*poster, n);
               });
    };
    target.makePosters(pool);
    for (std::size_t i = 0; i < pool; ++i) idle.push_back(target.posters[i].get());

    auto cpu0 = cpuSeconds(pid);
    auto t0 = Clock::now();
    // The whole schedule is fixed in advance. At rate 2000 the period is 0.5 ms, so message 3000
    // is due 1.5 s after the start, however slowly the earlier ones were answered.
    for (std::size_t k = 0; k < total; ++k) due[k] = t0 + period * static_cast<long>(k);
    asio::steady_timer ticker(target.io);
    std::function<void()> tick = [&] {
        auto now = Clock::now();
        // Sends whatever has come due since the last tick, so a timer that fires late catches up
        // in one go.
        while (next < total && due[next] <= now) {
            auto k = next++;
            if (idle.empty()) {
                // The message keeps its original due time, so waiting for a free poster counts
                // towards its latency.
                backlog.push_back(k);
            } else {
                auto* p = idle.back();
                idle.pop_back();
                send(*p, k);
            }
        }
        if (next >= total) return;
        // An absolute time taken from the schedule, so timer delays do not add up from one message
        // to the next.
        ticker.expires_at(due[next]);
        ticker.async_wait([&](beast::error_code) { tick(); });
    };
    tick();
    // A message that is refused or lost never arrives, and the wait then lasts until the time
    // limit.
    runUntil(target.io, [&] { return answered == total && received == total; },
             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds + 10)));
    // The length of the schedule, not the time the requests really took.
    double sendSeconds = std::chrono::duration<double>(due[total - 1] - t0).count();
    auto cpu = cpuSeconds(pid) - cpu0;

    std::vector<double> measured;
    for (std::size_t k = warmup; k < total; ++k)
        if (ms[k] >= 0) measured.push_back(ms[k]);
    std::sort(measured.begin(), measured.end());
    // Picks the value at rank p of the sorted list: with 18000 values, p = 0.50 takes index 9000.
    // The index is capped at the last element, and -1 stands for no measurements.
    auto pct = [&](double p) {
        if (measured.empty()) return -1.0;
        return measured[std::min(measured.size() - 1, static_cast<std::size_t>(p * static_cast<double>(measured.size())))];
    };
    std::cout << "rate=" << rate << " sent=" << answered << " refused=" << refused << " received=" << received
              << " send_seconds=" << sendSeconds << " measured=" << measured.size() << '\n';
    std::cout << "latency_p50_ms=" << pct(0.50) << '\n'
              << "latency_p99_ms=" << pct(0.99) << '\n'
              << "latency_max_ms=" << (measured.empty() ? -1.0 : measured.back()) << '\n'
              << "messages_per_cpu_s=" << static_cast<double>(answered) / cpu << '\n';
    fleet.onMessage(nullptr);
}

// An empty fallback marks the option as required, so its absence throws; main reports the message
// and exits with 1.
std::string option(const std::map<std::string, std::string>& options, const std::string& name,
                   const std::string& fallback = {}) {
    auto it = options.find(name);
    if (it != options.end()) return it->second;
    if (fallback.empty()) throw std::runtime_error("missing --" + name);
    return fallback;
}

int run(const std::map<std::string, std::string>& o) {
    auto accounts = readAccounts(option(o, "accounts"));
    auto clients = std::stoul(option(o, "clients"));
    if (clients > accounts.size()) throw std::runtime_error("more clients than seeded accounts");
    int pid = std::stoi(option(o, "pid"));
    auto mode = option(o, "mode");
    asio::io_context io(1);
    // Keeps run_for() waiting when nothing is pending. Without it the io_context would stop once
    // it ran out of work, and later calls would return at once.
    auto guard = asio::make_work_guard(io);
    Target target{io, {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(option(o, "port")))}, {}};
    Fleet fleet(io, target.endpoint);

    // Taken before the first connection, so the difference covers just what the connections add:
    // 50000 kB before and 90000 kB after with 1000 clients make 40 kB each.
    auto before = rssKb(pid);
    if (!connectFleet(io, fleet, accounts, clients)) return 1;
    if (mode == "idle") {
        // Let the service settle (no traffic) before reading its memory.
        runUntil(io, [] { return false; }, std::chrono::seconds(std::stoi(option(o, "settle", "2"))));
        auto after = rssKb(pid);
        std::cout << "rss_before_kb=" << before << '\n'
                  << "rss_kb=" << after << '\n'
                  << "rss_per_connection_kb=" << static_cast<double>(after - before) / static_cast<double>(clients)
                  << '\n';
    } else if (mode == "fanout") {
        throughput(target, fleet, accounts, clients, std::stoul(option(o, "messages", "2000")),
                   std::stoul(option(o, "inflight", "8")), pid);
    } else {
        // Any mode other than idle and fanout ends up here. Throughput runs first, and latency
        // then reuses the same bound connections and open posters.
        throughput(target, fleet, accounts, clients, std::stoul(option(o, "messages", "2000")),
                   std::stoul(option(o, "inflight", "8")), pid);
        latency(target, fleet, accounts, clients, std::stod(option(o, "rate", "2000")),
                std::stod(option(o, "seconds", "10")), std::stoul(option(o, "pool", "32")), pid);
        std::cout << "rss_kb=" << rssKb(pid) << '\n';
    }
    fleet.closeAll();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 5 && args[0] == "seed") {
            seed(args[1], std::stoul(args[2]), std::stoul(args[3]), args[4]);
            return 0;
        }
        // The word run plus name and value pairs always makes an odd number of arguments; an even
        // number means a value is missing and falls through to the usage text.
        if (!args.empty() && args[0] == "run" && args.size() % 2 == 1) {
            std::map<std::string, std::string> options;
            for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
                if (!args[i].starts_with("--")) throw std::runtime_error("unexpected " + args[i]);
                // Stored without the leading dashes, the form option() looks up. A repeated option
                // keeps its last value.
                options[args[i].substr(2)] = args[i + 1];
            }
            return run(options);
        }
    } catch (const std::exception& e) {
        std::cerr << "lumo-push-bench: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: lumo-push-bench seed DATA_DIR USERS GROUP_SIZE ACCOUNTS_OUT\n"
                 "       lumo-push-bench run --port P --pid PID --accounts FILE --clients N --mode load|fanout|idle\n"
                 "                           [--messages M --inflight I --rate R --seconds S --pool P --settle S]\n";
    return 2;
}
