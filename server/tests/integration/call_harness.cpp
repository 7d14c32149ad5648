/*
 * Signs demo users in, binds their push channels, sends call requests and collects what was
 * pushed. Pushes arrive on their own time, so pending() sends a marker through the same channel
 * and reads up to it, which also proves that nothing came without waiting for a timeout.
 */
#include "call_harness.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "http/url.hpp"

namespace lumo::test {

using boost::beast::http::verb;

namespace {

constexpr const char* kMarkerPrefix = "call-test-marker-";

std::vector<std::string> withDemo(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--demo", "--admin-token", kCallAdminToken};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// The token is declared before the push client, so sign-in comes first. A refused binding throws,
// so no half-ready device reaches a test.
Device::Device(unsigned short port, const std::string& phone, std::int64_t uid, const std::string& deviceId,
               const std::string& channel)
    : uid(uid), token(login(port, phone).token), push(std::make_unique<PushClient>(port)) {
    if (push->bindAndWait(std::to_string(uid), token, deviceId, channel) != "200")
        throw std::runtime_error("bind failed for " + phone);
}

CallServer::CallServer(std::vector<std::string> extraArgs) : server_(withDemo(std::move(extraArgs)), data_.path()) {}

json CallServer::form(const std::string& path, const std::string& token,
                      const std::map<std::string, std::string>& fields) {
    std::string body;
    // {"audio": "true", "targetId": "2"} becomes audio=true&targetId=2; only values are escaped,
    // so keys must be plain.
    for (const auto& [key, value] : fields)
        body += (body.empty() ? "" : "&") + key + "=" + lumo::http::percentEncode(value);
    std::map<std::string, std::string> headers = {{"content-type", "application/x-www-form-urlencoded"}};
    if (!token.empty()) headers["access-token"] = token;
    auto result = httpRequest(port(), verb::post, path, body, headers);
    // Callers tell a refusal by status from one in the envelope by the key "httpStatus".
    if (result.status != 200) return json{{"httpStatus", result.status}, {"body", result.body}};
    return result.envelope();
}

json CallServer::post(const std::string& path, const std::string& token, const json& body) {
    return call(port(), verb::post, path, token, body);
}

// Each look consumes what it returns. The number makes every marker unique, so an old one cannot
// end a later look early. After ten silent seconds the test is marked failed and the messages so
// far are returned.
std::vector<PushMessage> CallServer::pending(Device& device) {
    auto marker = kMarkerPrefix + std::to_string(++markers_);
    auto sent = httpRequest(port(), verb::post, "/admin/push",
                            json{{"uid", device.uid}, {"action", "2"}, {"content", marker}}.dump(),
                            {{"x-admin-token", kCallAdminToken}});
    if (sent.status != 200) throw std::runtime_error("marker refused: " + sent.body);
    std::vector<PushMessage> out;
    while (true) {
        auto m = device.push->nextMessage(std::chrono::seconds(10));
        if (!m) {
            ADD_FAILURE() << "the marker never arrived at user " << device.uid;
            return out;
        }
        if (m->action() == "2" && m->content().starts_with(kMarkerPrefix)) {
            if (m->content() == marker) return out;
            continue;  // another device's look at this user
        }
        out.push_back(*m);
    }
}

std::vector<std::string> actionsOf(const std::vector<PushMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.action());
    return out;
}

}  // namespace lumo::test
