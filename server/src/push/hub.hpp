#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo::push {

using UserId = std::int64_t;
using FramePtr = std::shared_ptr<const std::string>;

// One live push connection, as the fan-out sees it.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void send(FramePtr frame) = 0;
    // Sends the frame (when given), then closes.
    virtual void closeAfter(FramePtr frame) = 0;
};

struct Binding {
    UserId userId = 0;
    std::string deviceId;
    std::string channel;
    std::string tokenHash;  // the session the connection was bound with
};

// One frame for the connections of one user.
struct Delivery {
    UserId userId = 0;
    FramePtr frame;
    std::string exceptDevice;  // none of this device's connections, when not empty
};

// Fan-out of frames to connections. The in-process hub serves one machine; a
// broker-backed one can take its place behind this interface.
class Hub {
public:
    virtual ~Hub() = default;

    virtual void bind(const std::shared_ptr<Connection>& connection, Binding binding) = 0;
    // Forgets the connection; returns what it was bound as (nullopt when it never bound).
    virtual std::optional<Binding> detach(const Connection* connection) = 0;
    virtual void setTag(const Connection* connection, const std::string& tag) = 0;
    virtual void removeTag(const Connection* connection) = 0;

    // To every connection of the user, except those of `exceptDevice` when not empty.
    virtual void sendToUser(UserId userId, const FramePtr& frame, const std::string& exceptDevice = {}) = 0;
    // To the connections of one device of the user only.
    virtual void sendToDevice(UserId userId, const std::string& deviceId, const FramePtr& frame) = 0;
    // Whether any connection of that device of the user is bound.
    virtual bool deviceOnline(UserId userId, const std::string& deviceId) const = 0;
    // Each delivery as `sendToUser` would make it; a hub may look them all up at once.
    virtual void sendToUsers(std::span<const Delivery> deliveries) {
        for (const auto& d : deliveries) sendToUser(d.userId, d.frame, d.exceptDevice);
    }
    // To the connections bound with any of these sessions, which are then closed.
    virtual void closeSessions(const std::vector<std::string>& tokenHashes, const FramePtr& frame) = 0;
    virtual void sendToTag(const std::string& tag, const FramePtr& frame, const Connection* except = nullptr) = 0;
    virtual void closeAll() = 0;
    virtual std::size_t connectionCount() const = 0;
};

std::unique_ptr<Hub> makeInProcessHub();

}  // namespace lumo::push
