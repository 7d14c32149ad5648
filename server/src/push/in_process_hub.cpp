/*
 * Keeps the bound push connections of one process and fans frames out to them by user, device,
 * session or tag. bind creates an entry and detach removes it; the tag calls do nothing for a
 * connection without one. Three indexes map a key to raw connection pointers, and the entry behind
 * a pointer holds the weak reference that is locked before use. Sends collect their targets under
 * the one mutex and call the connections after releasing it, so a connection can call back into
 * the hub without a deadlock.
 */
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "push/hub.hpp"

namespace lumo::push {
namespace {

class InProcessHub final : public Hub {
public:
    void bind(const std::shared_ptr<Connection>& connection, Binding binding) override {
        std::lock_guard lock(mutex_);
        // A connection bound again loses its old entry and tag first; otherwise the sets of its
        // former user and session would still hold its pointer.
        forgetLocked(connection.get());
        byUser_[binding.userId].insert(connection.get());
        bySession_[binding.tokenHash].insert(connection.get());
        // Last, because `binding` is moved from here and its fields are the keys used above.
        entries_[connection.get()] = Entry{connection, std::move(binding), {}};
    }

    std::optional<Binding> detach(const Connection* connection) override {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(connection);
        if (it == entries_.end()) return std::nullopt;
        // Copied before forgetLocked erases the entry that owns it.
        auto binding = it->second.binding;
        forgetLocked(connection);
        return binding;
    }

    void setTag(const Connection* connection, const std::string& tag) override {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(connection);
        if (it == entries_.end()) return;
        // Done before the tag is overwritten, since untagLocked finds the old set by the entry's
        // current tag.
        untagLocked(connection, it->second);
        it->second.tag = tag;
        byTag_[tag].insert(connection);
    }

    void removeTag(const Connection* connection) override {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(connection);
        if (it != entries_.end()) untagLocked(connection, it->second);
    }

    void sendToUser(UserId userId, const FramePtr& frame, const std::string& exceptDevice) override {
        for (auto& c :
             select(userId, [&](const Binding& b) { return exceptDevice.empty() || b.deviceId != exceptDevice; }))
            c->send(frame);
    }

    void sendToDevice(UserId userId, const std::string& deviceId, const FramePtr& frame) override {
        for (auto& c : select(userId, [&](const Binding& b) { return b.deviceId == deviceId; })) c->send(frame);
    }

    // Reports the binding, not liveness: a connection already destroyed but not yet detached still
    // counts.
    bool deviceOnline(UserId userId, const std::string& deviceId) const override {
        std::lock_guard lock(mutex_);
        auto it = byUser_.find(userId);
        if (it == byUser_.end()) return false;
        for (auto* c : it->second)
            if (entries_.at(c).binding.deviceId == deviceId) return true;
        return false;
    }

    // Resolves the whole list under one lock. Targets keep the order of the deliveries, so a user
    // named twice gets the two frames in that order.
    void sendToUsers(std::span<const Delivery> deliveries) override {
        // Declared outside the locked block: if a reference held here turns out to be the last,
        // the connection is destroyed with the mutex free.
        std::vector<std::pair<std::shared_ptr<Connection>, FramePtr>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto& d : deliveries) {
                auto it = byUser_.find(d.userId);
                if (it == byUser_.end()) continue;
                for (auto* c : it->second) {
                    auto& entry = entries_.at(c);
                    if (!d.exceptDevice.empty() && entry.binding.deviceId == d.exceptDevice) continue;
                    // Null when the connection is already being destroyed; it is then skipped, and
                    // its entry stays for detach to remove.
                    if (auto live = entry.connection.lock()) targets.emplace_back(std::move(live), d.frame);
                }
            }
        }
        for (auto& [c, frame] : targets) c->send(frame);
    }

    void closeSessions(const std::vector<std::string>& tokenHashes, const FramePtr& frame) override {
        std::vector<std::shared_ptr<Connection>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto& hash : tokenHashes) {
                auto it = bySession_.find(hash);
                if (it == bySession_.end()) continue;
                for (auto* c : it->second)
                    if (auto live = entries_.at(c).connection.lock()) targets.push_back(std::move(live));
            }
        }
        for (auto& c : targets) c->closeAfter(frame);
    }

    void sendToTag(const std::string& tag, const FramePtr& frame, const Connection* except) override {
        std::vector<std::shared_ptr<Connection>> targets;
        {
            std::lock_guard lock(mutex_);
            auto it = byTag_.find(tag);
            if (it == byTag_.end()) return;
            for (auto* c : it->second)
                if (c != except)
                    if (auto live = entries_.at(c).connection.lock()) targets.push_back(std::move(live));
        }
        for (auto& c : targets) c->send(frame);
    }

    void closeAll() override {
        std::vector<std::shared_ptr<Connection>> targets;
        {
            std::lock_guard lock(mutex_);
            for (auto& [_, e] : entries_)
                if (auto live = e.connection.lock()) targets.push_back(std::move(live));
        }
        // A null frame means nothing is sent before the close.
        for (auto& c : targets) c->closeAfter(nullptr);
    }

    std::size_t connectionCount() const override {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::weak_ptr<Connection> connection;
        Binding binding;
        std::string tag;
    };

    // `wanted` runs with the mutex held, so it must not call the hub. An unknown user gives an
    // empty list.
    template <typename Predicate>
    std::vector<std::shared_ptr<Connection>> select(UserId userId, Predicate wanted) {
        // Sends happen outside the lock; a connection only queues the frame.
        std::vector<std::shared_ptr<Connection>> out;
        std::lock_guard lock(mutex_);
        auto it = byUser_.find(userId);
        if (it == byUser_.end()) return out;
        for (auto* c : it->second) {
            auto& entry = entries_.at(c);
            if (!wanted(entry.binding)) continue;
            if (auto live = entry.connection.lock()) out.push_back(std::move(live));
        }
        return out;
    }

    void untagLocked(const Connection* connection, Entry& entry) {
        if (entry.tag.empty()) return;
        auto it = byTag_.find(entry.tag);
        if (it != byTag_.end()) {
            it->second.erase(connection);
            if (it->second.empty()) byTag_.erase(it);
        }
        entry.tag.clear();
    }

    // The caller holds `mutex_`. The entry goes last because its tag, user id and token hash are
    // the keys to the index sets. Emptied sets are dropped so that the maps do not grow with users
    // and sessions long gone.
    void forgetLocked(const Connection* connection) {
        auto it = entries_.find(connection);
        if (it == entries_.end()) return;
        untagLocked(connection, it->second);
        auto users = byUser_.find(it->second.binding.userId);
        if (users != byUser_.end()) {
            users->second.erase(connection);
            if (users->second.empty()) byUser_.erase(users);
        }
        auto sessions = bySession_.find(it->second.binding.tokenHash);
        if (sessions != bySession_.end()) {
            sessions->second.erase(connection);
            if (sessions->second.empty()) bySession_.erase(sessions);
        }
        entries_.erase(it);
    }

    mutable std::mutex mutex_;
    std::unordered_map<const Connection*, Entry> entries_;
    // Pointers enter and leave this index under the same lock as their entries, which is why sends
    // by user can rely on `entries_.at`.
    std::unordered_map<UserId, std::unordered_set<const Connection*>> byUser_;
    std::unordered_map<std::string, std::unordered_set<const Connection*>> byTag_;
    std::unordered_map<std::string, std::unordered_set<const Connection*>> bySession_;
};

}  // namespace

std::unique_ptr<Hub> makeInProcessHub() { return std::make_unique<InProcessHub>(); }

}  // namespace lumo::push
