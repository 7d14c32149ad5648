#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "push.pb.h"

namespace lumo::test {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A fresh data directory removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The real lumo-server binary on a free loopback port.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extraArgs, fs::path dataDir);
    // Kills the process at once (SIGKILL), as a crash or power loss would.
    void kill();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& readyLine() const { return readyLine_; }
    // Sends SIGTERM and returns the exit status.
    int stop();

private:
    int pid_ = -1;
    unsigned short port_ = 0;
    std::string readyLine_;
};

struct HttpResult {
    unsigned status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;

    json envelope() const { return json::parse(body); }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string{} : it->second;
    }
};

// `from` picks the client's loopback address (127.0.0.2, ...), as if another machine asked.
HttpResult httpRequest(unsigned short port, boost::beast::http::verb method, const std::string& target,
                       const std::string& body = {}, std::map<std::string, std::string> headers = {},
                       const std::string& from = {});

// A bare TCP connection, for clients that misbehave on purpose.
class RawConnection {
public:
    explicit RawConnection(unsigned short port, const std::string& from = {});
    void write(const std::string& bytes);
    // Reads until the server closes the connection; false when it is still open after `limit`.
    bool closedBy(std::chrono::milliseconds limit);
    const std::string& received() const { return received_; }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    std::string received_;
};

// A decoded server frame.
struct Frame {
    int type = -1;
    std::string body;
};

// A push channel client that answers PINGs by itself.
class PushClient {
public:
    explicit PushClient(unsigned short port);
    ~PushClient();

    void sendRaw(const std::string& bytes);
    void bind(const std::string& uid, const std::string& token, const std::string& deviceId,
              const std::string& channel = "web", const std::string& deviceName = "Chrome");
    // Binds and waits for the answer; returns its code.
    std::string bindAndWait(const std::string& uid, const std::string& token, const std::string& deviceId,
                            const std::string& channel = "web");
    void send(int type, const google::protobuf::MessageLite& body);
    // Next MESSAGE or REPLY_BODY frame (PINGs are answered and skipped).
    std::optional<Frame> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::optional<com::quorvix::plat::sdk::web::model::Message> nextMessage(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Next frame of any type, PINGs included, without answering them.
    std::optional<Frame> nextRaw(std::chrono::milliseconds timeout);
    bool closedByServer() const { return closed_ && !timedOut_; }

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    bool closed_ = false;
    bool timedOut_ = false;
};

// Lower-case hex MD5 digests, as the client sends passwords.
inline constexpr const char* kDemoPasswordDigest = "308609dc8089d02366aef7ac58b95308";  // lumo123
inline constexpr const char* kWrongPasswordDigest = "30b12a085a0c408d4ef554dd7a4ee467";

struct Login {
    std::string token;
    json user;
};
Login login(unsigned short port, const std::string& phone, const std::string& digest = kDemoPasswordDigest);

json call(unsigned short port, boost::beast::http::verb method, const std::string& target, const std::string& token,
          const json& body = nullptr, const std::string& from = {});

}  // namespace lumo::test
