/*
 * Answers an operator's HTTP requests to read the last code sent to a phone number, push a record
 * to a user and disable a user. Each handler here checks the admin token before it touches the
 * body or the store, then works through the store, notifier and revocation of the shared Context.
 * The routes for organizations, groups and official accounts are registered from here too.
 */
#include "api/admin.hpp"
#include "api/input.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {

using http::bhttp::verb;

// Operator and test interface; only mounted with --admin-token.
std::optional<http::StringResponse> refuseWithoutAdminToken(Context& ctx, const http::Request& r) {
    // An empty result means the request may go on. The option is dereferenced unchecked, which
    // holds because registerAdminRoutes mounts nothing when it is unset.
    if (crypto::equalConstantTime(r.header("x-admin-token"), *ctx.options.adminToken)) return std::nullopt;
    return respond(fail(kDenied, "管理口令错误"), r.raw.version(), http::bhttp::status::forbidden);
}

void registerAdminRoutes(Routes& routes) {
    Context& ctx = routes.context();
    if (!ctx.options.adminToken) return;

    routes.raw(verb::get, "/admin/sms", [&ctx](http::Request& r) -> http::Response {
        if (auto refusal = refuseWithoutAdminToken(ctx, r)) return std::move(*refusal);
        auto code = ctx.store.lastCodeSent(r.queryValue("phone"));
        if (!code) return respond(fail(kNotFound, "没有发往该号码的验证码"), r.raw.version());
        return respond(ok(*code), r.raw.version());
    });

    routes.raw(verb::post, "/admin/push", [&ctx](http::Request& r) -> http::Response {
        if (auto refusal = refuseWithoutAdminToken(ctx, r)) return std::move(*refusal);
        auto body = parseObject(r.raw.body());
        auto uid = idField(body, "uid");
        if (!ctx.store.userById(uid)) return respond(fail(kNotFound, "用户不存在"), r.raw.version());
        store::PushRecord record{.id = optionalIdField(body, "id").value_or(0),
                                 .action = stringField(body, "action"),
                                 .content = stringField(body, "content", false),
                                 .sender = stringField(body, "sender", false),
                                 .receiver = stringField(body, "receiver", false),
                                 .extra = stringField(body, "extra", false),
                                 .title = stringField(body, "title", false),
                                 .format = stringField(body, "format", false),
                                 .timestamp = optionalIdField(body, "timestamp").value_or(0)};
        // Without a receiver the record is addressed to the user it is pushed to: uid 42 gives
        // "42".
        if (record.receiver.empty()) record.receiver = std::to_string(uid);
        auto sent = ctx.notifier.notify(uid, record);
        // The id comes from the record notify returns, not from the request, where it may be
        // missing.
        return respond(ok(sent.id), r.raw.version());
    });

    routes.raw(verb::post, "/admin/users/{id}/disable", [&ctx](http::Request& r) -> http::Response {
        if (auto refusal = refuseWithoutAdminToken(ctx, r)) return std::move(*refusal);
        auto uid = idParam(r.params.at("id"), "id");
        if (!ctx.store.userById(uid)) return respond(fail(kNotFound, "用户不存在"), r.raw.version());
        // Read before the user is disabled, so that revoke gets the sessions as they stood before
        // that change.
        auto sessions = ctx.store.userSessions(uid);
        ctx.store.disableUser(uid);
        store::PushRecord notice{.id = ctx.store.nextId(),
                                 .action = push::action::kDisabled,
                                 .receiver = std::to_string(uid),
                                 .timestamp = util::nowMs()};
        // The notice travels with the revocation, so it is meant for the same sessions that are
        // being ended.
        ctx.revocation.revoke(sessions, app::messageFrame(notice));
        return respond(ok(), r.raw.version());
    });

    registerAdminOrganizationRoutes(routes);
    registerAdminGroupRoutes(routes);
    registerAdminOfficialRoutes(routes);
}

}  // namespace lumo::api
