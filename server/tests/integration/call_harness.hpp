#pragma once

// Devices of demo users with their push channels bound, the call requests as
// the client sends them, and what reached a device since the last look.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.hpp"

namespace lumo::test {

using PushMessage = com::quorvix::plat::sdk::web::model::Message;

inline constexpr const char* kCallAdminToken = "test-admin";

// One signed-in device of a demo user. Only one "web" device of a user may be
// bound at a time; a second device of the same user binds as a phone.
struct Device {
    Device(unsigned short port, const std::string& phone, std::int64_t uid, const std::string& deviceId,
           const std::string& channel = "web");

    std::int64_t uid;
    std::string token;
    std::unique_ptr<PushClient> push;
};

// A demo server for calls, with the admin interface its probes need.
class CallServer {
public:
    explicit CallServer(std::vector<std::string> extraArgs = {});

    unsigned short port() const { return server_.port(); }

    // A form body, as the client sends the one-to-one and most group call requests.
    json form(const std::string& path, const std::string& token, const std::map<std::string, std::string>& fields);
    json post(const std::string& path, const std::string& token, const json& body);

    // Every push message that reached the device since the last look: the
    // service sends the device a marker and everything before it is returned.
    std::vector<PushMessage> pending(Device& device);

private:
    TempDir data_;
    ServerProcess server_;
    int markers_ = 0;
};

std::vector<std::string> actionsOf(const std::vector<PushMessage>& messages);

}  // namespace lumo::test
