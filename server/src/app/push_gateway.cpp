/*
 * Answers the requests a client sends over its push connection. handle picks the action by key;
 * bind checks the access token and the user against the store, records the device, ends other web
 * sessions of the same user and then registers the connection with the hub. Each outcome is a
 * reply that repeats the request's key with a code.
 */
#include "app/push_gateway.hpp"

#include "app/notifier.hpp"
#include "crypto/crypto.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::app {
namespace {

push::model::ReplyBody reply(const std::string& key, const std::string& code, const std::string& message = {}) {
    push::model::ReplyBody r;
    r.set_key(key);
    r.set_code(code);
    r.set_message(message);
    r.set_timestamp(util::nowMs());
    return r;
}

// A missing key reads as an empty string, so callers need only one test for absent and empty.
std::string field(const push::model::SentBody& body, const std::string& key) {
    auto it = body.data().find(key);
    return it == body.data().end() ? std::string{} : it->second;
}

}  // namespace

std::optional<push::model::ReplyBody> PushGateway::handle(const std::shared_ptr<push::PushSession>& session,
                                                          const push::model::SentBody& body,
                                                          const std::string& upgradeToken) {
    const auto& key = body.key();
    if (key == "client_bind") return bind(session, body, upgradeToken);
    if (key == "client_set_tag") {
        auto tag = field(body, "tag");
        // size() counts bytes, so a tag in Chinese reaches 128 after about 42 characters.
        if (tag.empty() || tag.size() > 128) return reply(key, push::reply::kBadRequest, "tag 无效");
        hub_.setTag(session.get(), tag);
        return reply(key, push::reply::kOk);
    }
    if (key == "client_remove_tag") {
        hub_.removeTag(session.get());
        return reply(key, push::reply::kOk);
    }
    // No reply for a key this gateway doesn't know; the caller decides what happens then.
    return std::nullopt;
}

push::model::ReplyBody PushGateway::bind(const std::shared_ptr<push::PushSession>& session,
                                         const push::model::SentBody& body, const std::string& upgradeToken) {
    const std::string key = "client_bind";
    // A bind proves the account with its access token; a bare uid is not enough.
    auto token = field(body, "token");
    // A token in the body wins over the one from the upgrade.
    if (token.empty()) token = upgradeToken;
    if (token.empty()) return reply(key, push::reply::kSignedOut, "缺少登录凭证");
    auto tokenHash = crypto::tokenHash(token);
    auto sessionRecord = store_.session(tokenHash);
    auto uidText = field(body, "uid");
    // Compared as text, so the uid must be written exactly as to_string prints it: for user 7, "7"
    // matches and "07" doesn't.
    if (!sessionRecord || sessionRecord->revoked || std::to_string(sessionRecord->userId) != uidText)
        return reply(key, push::reply::kSignedOut, "登录已失效");
    auto user = store_.userById(sessionRecord->userId);
    if (!user || user->disabled) return reply(key, push::reply::kDisabled, "账号已被禁用");
    auto deviceId = field(body, "deviceId");
    auto channel = field(body, "channel");
    if (deviceId.empty() || deviceId.size() > 128 || channel.size() > 32)
        return reply(key, push::reply::kBadRequest, "设备信息无效");

    store_.bindSessionDevice(tokenHash, deviceId, channel);
    if (channel == "web") {
        // Collected before this connection is bound, and without this device's own sessions, so
        // the takeover can't end the session being bound.
        auto replaced = store_.otherDeviceSessions(user->id, channel, deviceId);
        // The device taking over also ends the others' remembered sign-ins.
        store_.revokeOtherDeviceTokens(user->id, deviceId);
        if (!replaced.empty()) {
            store::PushRecord notice{.id = store_.nextId(),
                                     .action = push::action::kSignedInElsewhere,
                                     .content = field(body, "deviceName"),
                                     .receiver = uidText,
                                     .timestamp = util::nowMs()};
            // The notice goes only to the connections being closed. It skips the Notifier, so it
            // is not kept in the offline list.
            revocation_.revoke(replaced, messageFrame(notice));
        }
    }
    hub_.bind(session, {user->id, deviceId, channel, tokenHash});
    // A revocation between the check above and the bind found no connection to close.
    if (auto now = store_.session(tokenHash); !now || now->revoked) {
        // Undoes the hub entry made just above, so the connection gets no further events for this
        // user.
        hub_.detach(session.get());
        session->closeAfter(nullptr);
        return reply(key, push::reply::kSignedOut, "登录已失效");
    }
    session->markBound();
    return reply(key, push::reply::kOk);
}

}  // namespace lumo::app
