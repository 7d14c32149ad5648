/*
 * Runs the real server as a child process and talks to it over loopback, by HTTP, by bare TCP and
 * over the WebSocket push channel. The server picks its own port and announces it on its first
 * output line; that port is what every client here is given. A test usually signs in with login(),
 * passes the token to call() for requests, and binds a PushClient with it before expecting pushed
 * messages. Requests block until answered, while the reads that may legitimately see nothing run
 * their own io_context for a limited time. Connection and protocol errors mostly surface as
 * exceptions, which fail the test.
 */
#include "harness.hpp"

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <random>
#include <stdexcept>

namespace lumo::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
namespace model = com::quorvix::plat::sdk::web::model;

TempDir::TempDir() {
    std::random_device rd;
    // The process id and a random number together keep test programs that run at the same time out
    // of each other's directories.
    path_ = fs::temp_directory_path() / ("lumo-server-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of a destructor, which would
    // end the whole test program.
    fs::remove_all(path_, ec);
}

// Returns once the server has announced its address, so a test can connect immediately. Port 0
// lets the system choose a free one, which allows several servers side by side.
ServerProcess::ServerProcess(std::vector<std::string> extraArgs, fs::path dataDir) {
    std::vector<std::string> args = {
        LUMO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data", dataDir.string(), "--light-password-hash",
        "--threads",        "2"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // The child's standard output becomes the pipe. Both original descriptors can then be
        // closed, as the duplicate stays open across execv.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // These pointers refer into args, which therefore must stay alive and unchanged until
        // execv; the closing null marks the end of the list.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit leaves without running the exit handlers or flushing
        // the buffers copied from the test program.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see the end of the pipe, and
    // a server that died before printing its line would hang the test.
    close(out[1]);
    // The first stdout line announces the bound address.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    readyLine_ = line;
    auto colon = line.rfind(':');
    if (line.rfind("lumo-server listening on http://", 0) != 0 || colon == std::string::npos) {
        // The destructor does not run for an object whose constructor throws, so the child has to
        // be ended and reaped here.
        stop();
        throw std::runtime_error("server did not start: '" + line + "'");
    }
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
}

// Waits without a time limit for the process to exit. Death by a signal is reported as 128 plus
// its number, as shells do: 143 for SIGTERM (15). A second call, or one after kill(), returns -1
// and touches no process.
int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ServerProcess::~ServerProcess() { stop(); }

namespace {

void connectFrom(tcp::socket& socket, unsigned short port, const std::string& from) {
    socket.open(tcp::v4());
    // The source address must be bound before connecting; port 0 leaves the choice of local port
    // to the system.
    if (!from.empty()) socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

}  // namespace

RawConnection::RawConnection(unsigned short port, const std::string& from) : socket_(io_) {
    connectFrom(socket_, port, from);
}

void RawConnection::write(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

bool RawConnection::closedBy(std::chrono::milliseconds limit) {
    std::array<char, 4096> scratch{};
    bool closed = false;
    // Each completed read starts the next one, and for that the handler must be able to name
    // itself, hence the std::function. What arrives is kept in received_.
    std::function<void()> readMore = [&] {
        socket_.async_read_some(asio::buffer(scratch), [&](beast::error_code ec, std::size_t n) {
            if (ec) {
                closed = true;
                return;
            }
            received_.append(scratch.data(), n);
            readMore();
        });
    };
    readMore();
    io_.restart();
    io_.run_for(limit);
    if (!closed) {
        socket_.cancel();
        io_.restart();
        io_.run();
    }
    return closed;
}

// SIGKILL cannot be caught, so the server gets no chance to finish or flush anything. Clearing
// pid_ after the wait makes the destructor's stop() do nothing.
void ServerProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// Opens a new connection for each request and blocks until the whole response is read. Any status
// is returned as a result; failures of the connection itself throw.
HttpResult httpRequest(unsigned short port, bhttp::verb method, const std::string& target, const std::string& body,
                       std::map<std::string, std::string> headers, const std::string& from) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    connectFrom(stream.socket(), port, from);
    bhttp::request<bhttp::string_body> request{method, target, 11};
    request.set(bhttp::field::host, "127.0.0.1");
    for (auto& [k, v] : headers) request.set(k, v);
    // The lookup is case-sensitive, so a caller who wants another type must write the key as
    // "content-type"; otherwise a request with a body is sent as JSON.
    if (!body.empty() && headers.find("content-type") == headers.end())
        request.set(bhttp::field::content_type, "application/json");
    request.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    bhttp::write(stream, request);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // Raises the parser's default limit so that large downloads can be read whole.
    parser.body_limit(200 * 1024 * 1024);
    bhttp::read(stream, buffer, parser);
    auto& response = parser.get();
    HttpResult result;
    result.status = response.result_int();
    for (auto& field : response) {
        std::string name(field.name_string());
        // Going through unsigned char is required, since tolower is undefined for negative values.
        // A header that occurs twice keeps its last value.
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        result.headers[name] = std::string(field.value());
    }
    result.body = response.body();
    // The response is complete by now, so it does not matter if the server has closed first.
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return result;
}

PushClient::PushClient(unsigned short port) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Frames hold protobuf bytes, which need not be valid UTF-8 as a text message would have to
    // be.
    ws_.binary(true);
    ws_.handshake("127.0.0.1", "/push");
}

PushClient::~PushClient() {
    if (closed_) return;
    beast::error_code ignored;
    // Drops the TCP connection without a WebSocket closing handshake, so the destructor never
    // waits for the server.
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

void PushClient::sendRaw(const std::string& bytes) { ws_.write(asio::buffer(bytes)); }

void PushClient::send(int type, const google::protobuf::MessageLite& body) {
    // A frame is one type byte followed by the serialized message: type 3 for what the client
    // sends, with 4 coming back for its reply.
    sendRaw(std::string(1, static_cast<char>(type)) + body.SerializeAsString());
}

void PushClient::bind(const std::string& uid, const std::string& token, const std::string& deviceId,
                      const std::string& channel, const std::string& deviceName) {
    model::SentBody sent;
    sent.set_key("client_bind");
    sent.set_timestamp(1);
    auto& data = *sent.mutable_data();
    data["uid"] = uid;
    data["channel"] = channel;
    data["appVersion"] = "3.2.0";
    data["osVersion"] = "120.0";
    data["packageName"] = "com.quorvix.plat";
    data["deviceId"] = deviceId;
    data["deviceName"] = deviceName;
    data["language"] = "zh-CN";
    data["token"] = token;
    send(3, sent);
}

std::string PushClient::bindAndWait(const std::string& uid, const std::string& token, const std::string& deviceId,
                                    const std::string& channel) {
    bind(uid, token, deviceId, channel);
    // Frames that arrive before the reply are discarded, pushed messages included. Each pass waits
    // up to the default timeout anew.
    while (auto frame = next()) {
        if (frame->type != 4) continue;
        model::ReplyBody reply;
        if (!reply.ParseFromString(frame->body)) throw std::runtime_error("undecodable ReplyBody");
        if (reply.key() == "client_bind") return reply.code();
    }
    return "no reply";
}

std::optional<Frame> PushClient::nextRaw(std::chrono::milliseconds timeout) {
    if (closed_) return std::nullopt;
    beast::flat_buffer buffer;
    bool done = false;
    beast::error_code error;
    ws_.async_read(buffer, [&](beast::error_code ec, std::size_t) {
        error = ec;
        done = true;
    });
    // An io_context that has run out of work stays stopped, and without this a second read would
    // return at once.
    io_.restart();
    io_.run_for(timeout);
    if (!done) {
        // A timed-out read leaves the stream unusable; the test ends here.
        beast::get_lowest_layer(ws_).cancel();
        io_.restart();
        // Lets the cancelled handler finish, because it refers to local variables of this call.
        io_.run();
        closed_ = true;
        // Tells a timeout apart from a real close, so closedByServer() does not blame the server
        // for it.
        timedOut_ = true;
        return std::nullopt;
    }
    if (error) {
        closed_ = true;
        return std::nullopt;
    }
    auto bytes = beast::buffers_to_string(buffer.data());
    if (bytes.empty()) return Frame{};
    return Frame{static_cast<unsigned char>(bytes[0]), bytes.substr(1)};
}

std::optional<Frame> PushClient::next(std::chrono::milliseconds timeout) {
    // One deadline covers the whole wait, so a server that keeps sending PINGs cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto frame = nextRaw(left);
        if (!frame) return std::nullopt;
        if (frame->type == 1) {
            // The length is given because the text starts with a zero byte, the type of a PONG,
            // where a C string would end.
            sendRaw(std::string("\0PONG", 5));
            continue;
        }
        return frame;
    }
}

std::optional<model::Message> PushClient::nextMessage(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto frame = next(left);
        if (!frame) return std::nullopt;
        // Replies that come in between are dropped, and the time they took counts against the same
        // deadline.
        if (frame->type != 2) continue;
        model::Message message;
        if (!message.ParseFromString(frame->body)) throw std::runtime_error("undecodable Message frame");
        return message;
    }
}

Login login(unsigned short port, const std::string& phone, const std::string& digest) {
    // %2B is an encoded plus sign, so the number arrives as +86 and the phone; a bare plus in a
    // query is commonly read as a space.
    auto result = httpRequest(port, bhttp::verb::post, "/user/login?telephone=%2B86" + phone + "&password=" + digest);
    auto body = result.envelope();
    if (body["code"] != 200) throw std::runtime_error("login failed: " + result.body);
    return {body["token"].get<std::string>(), body["data"]};
}

json call(unsigned short port, bhttp::verb method, const std::string& target, const std::string& token,
          const json& body, const std::string& from) {
    std::map<std::string, std::string> headers;
    if (!token.empty()) headers["access-token"] = token;
    auto result = httpRequest(port, method, target, body.is_null() ? std::string{} : body.dump(), headers, from);
    // Keeps the raw body as text, since an error response need not be JSON and parsing it could
    // throw.
    if (result.status != 200) return json{{"httpStatus", result.status}, {"body", result.body}};
    return result.envelope();
}

}  // namespace lumo::test
