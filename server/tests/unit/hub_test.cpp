// The fan-out of many deliveries at once reaches exactly the connections that
// the same deliveries made one by one reach.

#include <gtest/gtest.h>

#include <map>

#include "push/hub.hpp"

using namespace lumo::push;

namespace {

// Keeps a copy of each frame's text in the order sent. closeAfter records nothing, so a frame sent
// that way would not show up in received.
class RecordingConnection final : public Connection {
public:
    void send(FramePtr frame) override { received.push_back(*frame); }
    void closeAfter(FramePtr) override {}
    std::vector<std::string> received;
};

struct Device {
    UserId user;
    std::string id;
};

// Per device, what it received from these deliveries.
std::map<std::string, std::vector<std::string>> fanOut(const std::vector<Delivery>& deliveries, bool together) {
    // Users 1 and 2 both have a "phone", so a hub that matched a device id without its user would
    // be caught.
    const std::vector<Device> devices = {{1, "phone"}, {1, "laptop"}, {2, "phone"}, {3, "web"}};
    auto hub = makeInProcessHub();
    std::vector<std::shared_ptr<RecordingConnection>> connections;
    for (const auto& d : devices) {
        connections.push_back(std::make_shared<RecordingConnection>());
        hub->bind(connections.back(), {.userId = d.user, .deviceId = d.id, .tokenHash = d.id + "-session"});
    }
    // Either one batch call or one sendToUser per delivery, each time on a new hub, so the two
    // ways start from the same state.
    if (together) hub->sendToUsers(deliveries);
    else
        for (const auto& d : deliveries) hub->sendToUser(d.userId, d.frame, d.exceptDevice);
    // Read straight after sending without any wait, so this relies on the in-process hub
    // delivering before its calls return. Each device gets an entry even if it received nothing,
    // which makes a stray frame as visible as a missing one.
    std::map<std::string, std::vector<std::string>> out;
    for (std::size_t i = 0; i < devices.size(); ++i)
        out[std::to_string(devices[i].user) + "/" + devices[i].id] = connections[i]->received;
    return out;
}

FramePtr frame(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

}  // namespace

TEST(Hub, SendToUsersReachesWhatEachSendToUserReaches) {
    // In the second case user 2 has no "laptop", so the exception removes nothing and 2/phone
    // still gets "b". In the third, user 9 has no connection and is passed over, and 3/web gets
    // "c" before "d".
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
        std::map<std::string, std::vector<std::string>> expected;
    } cases[] = {
        {"every device of each user",
         {{1, frame("a")}, {2, frame("b")}},
         {{"1/phone", {"a"}}, {"1/laptop", {"a"}}, {"2/phone", {"b"}}, {"3/web", {}}}},
        {"all but the sending device",
         {{1, frame("a"), "laptop"}, {2, frame("b"), "laptop"}},
         {{"1/phone", {"a"}}, {"1/laptop", {}}, {"2/phone", {"b"}}, {"3/web", {}}}},
        {"a user without connections, and frames in delivery order",
         {{9, frame("x")}, {3, frame("c")}, {3, frame("d")}},
         {{"1/phone", {}}, {"1/laptop", {}}, {"2/phone", {}}, {"3/web", {"c", "d"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto together = fanOut(c.deliveries, true);
        // Compared with the written result as well as with the single sends, since both ways could
        // be wrong alike.
        EXPECT_EQ(together, c.expected);
        EXPECT_EQ(together, fanOut(c.deliveries, false));
    }
}

TEST(Hub, OneDeviceIsReachedAloneAndIsOnlineWhileAnyOfItsConnectionsIsBound) {
    auto hub = makeInProcessHub();
    auto window = std::make_shared<RecordingConnection>();
    auto secondWindow = std::make_shared<RecordingConnection>();
    auto phone = std::make_shared<RecordingConnection>();
    // The two windows share user, device and session, so they are one device with two connections,
    // and a frame for "laptop" goes to both.
    hub->bind(window, {.userId = 1, .deviceId = "laptop", .tokenHash = "s1"});
    hub->bind(secondWindow, {.userId = 1, .deviceId = "laptop", .tokenHash = "s1"});
    hub->bind(phone, {.userId = 1, .deviceId = "phone", .tokenHash = "s2"});

    hub->sendToDevice(1, "laptop", frame("offer"));
    // User 2 has nothing bound here; the same device id under user 1 must not receive this.
    hub->sendToDevice(2, "laptop", frame("not for user 1"));
    EXPECT_EQ(window->received, std::vector<std::string>{"offer"});
    EXPECT_EQ(secondWindow->received, std::vector<std::string>{"offer"});
    EXPECT_TRUE(phone->received.empty());

    // Detaching goes by the connection's address and returns what it was bound as. One laptop
    // window remains, so the device stays online until the second is detached too.
    auto first = hub->detach(window.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->deviceId, "laptop");
    EXPECT_TRUE(hub->deviceOnline(1, "laptop"));
    hub->detach(secondWindow.get());
    EXPECT_FALSE(hub->deviceOnline(1, "laptop"));
    EXPECT_TRUE(hub->deviceOnline(1, "phone"));
    EXPECT_FALSE(hub->detach(secondWindow.get())) << "detached twice";
}
