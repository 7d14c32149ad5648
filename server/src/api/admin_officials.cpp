// Admin routes of official accounts: an operator creates an account and posts to its followers.
#include "api/admin.hpp"
#include "api/input.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Counted in bytes, while kMaxAccountText is compared with utf8Length.
constexpr std::size_t kMaxUrl = 1024;
constexpr std::size_t kMaxAccountText = 500;

// Checks length, encoding and how the URL begins, nothing more. With pathAllowed, "/hook" is
// accepted as well; without it, only the two http prefixes are.
bool usableUrl(const std::string& url, bool pathAllowed) {
    return url.size() <= kMaxUrl && validUtf8(url) &&
           (url.starts_with("http://") || url.starts_with("https://") || (pathAllowed && url.starts_with("/")));
}

// {account, name, description, greet, webhook, website}: a new account, followed by nobody.
http::Response addAccount(Context& ctx, http::Request& r) {
    auto version = r.raw.version();
    auto body = parseObject(r.raw.body());
    store::OfficialAccount account{.account = stringField(body, "account"),
                                   .name = stringField(body, "name"),
                                   .description = stringField(body, "description", false),
                                   .greet = stringField(body, "greet", false),
                                   .webhook = stringField(body, "webhook", false),
                                   .website = stringField(body, "website", false)};
    // Encoding is checked before length, so utf8Length sees only valid text. The two URLs are
    // missing here because usableUrl has its own limit for them.
    for (const auto* text : {&account.account, &account.name, &account.description, &account.greet})
        if (!validUtf8(*text) || utf8Length(*text) > kMaxAccountText)
            return respond(fail(kRefused, "服务号资料过长"), version);
    // The name has to meet this limit in addition to the general one above.
    if (utf8Length(account.name) > kMaxNameLength) return respond(fail(kRefused, "服务号名称过长"), version);
    // Both URLs are optional, so an empty one skips the check. The webhook may be a bare path, the
    // website may not.
    if (!account.webhook.empty() && !usableUrl(account.webhook, true))
        return respond(fail(kRefused, "服务号服务地址无效"), version);
    if (!account.website.empty() && !usableUrl(account.website, false))
        return respond(fail(kRefused, "服务号主页地址无效"), version);
    return respond(ok(ctx.store.addOfficialAccount(account)), version);
}

// {format, content, title}: one message from the account to every follower,
// live and in each follower's offline list, under one id.
http::Response postToFollowers(Context& ctx, http::Request& r) {
    auto version = r.raw.version();
    auto accountId = idParam(r.params.at("id"), "id");
    if (!ctx.store.officialAccount(accountId)) return respond(fail(kNotFound, "服务号不存在"), version);
    auto body = parseObject(r.raw.body());
    auto format = body.value("format", json(0));
    // The format may come as a number or as text: "6" becomes 6, and text that is no id becomes
    // -1, which the next check refuses. An absent format counts as 0.
    if (format.is_string()) format = parseId(format.get<std::string>()).value_or(-1);
    if (!format.is_number_integer() || (format != 0 && format != 6 && format != 7))
        return respond(fail(kRefused, "参数错误：format"), version);
    // Format 0 takes content as a plain string; 6 and 7 take it as JSON text.
    auto content = format == 0 ? stringField(body, "content") : jsonTextField(body, "content");
    if (content.size() > kMaxMessageBytes || !validUtf8(content)) return respond(fail(kRefused, "消息过长"), version);

    store::PushRecord record{.id = ctx.store.nextId(),
                             .action = push::action::kOfficialMessage,
                             .content = content,
                             .sender = std::to_string(accountId),
                             .extra = std::to_string(accountId),
                             .title = stringField(body, "title", false),
                             .format = std::to_string(format.get<int>()),
                             .timestamp = util::nowMs()};
    std::vector<store::InboxEntry> entries;
    for (auto uid : ctx.store.subscribers(accountId)) {
        entries.push_back({uid, record});
        // Every follower gets a copy that differs only in its receiver; the id and timestamp stay
        // the same.
        entries.back().record.receiver = std::to_string(uid);
    }
    // All copies are queued before the first live send, so if queueing throws, nobody has been
    // sent a message that is missing from the offline lists.
    ctx.store.enqueue(entries);
    for (const auto& e : entries) ctx.notifier.sendLive(e.userId, e.record);
    return respond(ok(json{{"id", record.id}, {"followers", entries.size()}}), version);
}

// Wraps a route function so that the token check runs before it. f is copied into the handler, but
// ctx is held by reference and must outlive the routes.
template <typename F>
http::Handler admin(Context& ctx, F f) {
    return [&ctx, f](http::Request& r) -> http::Response {
        if (auto refusal = refuseWithoutAdminToken(ctx, r)) return std::move(*refusal);
        return f(ctx, r);
    };
}

}  // namespace

void registerAdminOfficialRoutes(Routes& routes) {
    Context& ctx = routes.context();
    routes.raw(verb::post, "/admin/micro", admin(ctx, addAccount));
    routes.raw(verb::post, "/admin/micro/{id}/messages", admin(ctx, postToFollowers));
}

}  // namespace lumo::api
