// What the store keeps per device: remembered sign-ins.
#include "store/sqlite_store.hpp"

namespace lumo::store {

void SqliteStore::saveDeviceToken(Id userId, const std::string& deviceId, const std::string& tokenHash) {
    std::lock_guard lock(mutex_);
    // REPLACE removes the device's earlier token, so a new sign-in ends the old one. It also
    // removes a row that holds the same hash, because of the unique index.
    db_.prepare("INSERT OR REPLACE INTO device_tokens (user_id, device_id, token_hash) VALUES (?, ?, ?)")
        .bindAll(userId, deviceId, tokenHash)
        .run();
}

std::optional<Id> SqliteStore::deviceTokenUser(const std::string& deviceId, const std::string& tokenHash) {
    std::lock_guard lock(mutex_);
    // Both values must match: a known token presented with a different device id finds nobody.
    auto s = db_.prepare("SELECT user_id FROM device_tokens WHERE token_hash = ? AND device_id = ?");
    s.bindAll(tokenHash, deviceId);
    if (!s.step()) return std::nullopt;
    return s.integer(0);
}

void SqliteStore::revokeDeviceToken(Id userId, const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    // Having no such row is not an error.
    db_.prepare("DELETE FROM device_tokens WHERE user_id = ? AND device_id = ?").bindAll(userId, deviceId).run();
}

void SqliteStore::revokeOtherDeviceTokens(Id userId, const std::string& keepDeviceId) {
    std::lock_guard lock(mutex_);
    // The row of keepDeviceId stays, if there is one.
    db_.prepare("DELETE FROM device_tokens WHERE user_id = ? AND device_id <> ?").bindAll(userId, keepDeviceId).run();
}

}  // namespace lumo::store
