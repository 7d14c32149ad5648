/*
 * Serves the routes for official accounts: search, details, menus, subscribing, and passing a
 * user's message to an account's webhook. Where a route needs the account itself, existingAccount
 * loads it or throws. The webhook route is the long one: it checks subscription, message, address
 * and rate in that order, makes the outbound call and lets relayAnswer translate the result into
 * the relay's envelope.
 */
#include "api/context.hpp"
#include "api/demo_webhooks.hpp"
#include "api/input.hpp"
#include "api/views.hpp"
#include "demo/seed.hpp"
#include "outbound/webhook_call.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

constexpr int kSearchResults = 50;
constexpr std::size_t kMaxQueryChars = 64;
constexpr const char* kDemoWebhookPrefix = "/demo/micro/";

store::OfficialAccount existingAccount(Context& ctx, const std::string& idText) {
    auto account = ctx.store.officialAccount(idParam(idText, "id"));
    if (!account) throw BadInput("服务号不存在", kNotFound);
    return *account;
}

// The webhook's own answer {code, data} as the relay's envelope.
Envelope relayAnswer(const outbound::WebhookResult& result) {
    using Outcome = outbound::WebhookResult::Outcome;
    if (result.outcome == Outcome::TimedOut) return fail(kRefused, "服务号服务响应超时");
    // The body is read only after a 200 answer; other failures and statuses share one message,
    // while a timeout has its own.
    if (result.outcome != Outcome::Answered || result.status != 200) return fail(kRefused, "服务号服务暂不可用");
    auto answer = parseJson(result.body);
    // Unparsable text is not an object either, so this one test covers it; data may be null but
    // must be present.
    if (!answer.is_object() || !answer.contains("data")) return fail(kRefused, "服务号服务应答无效");
    // A missing code becomes null and fails below. Both 200 and "200" count as success.
    auto code = answer.value("code", json());
    bool answered = (code.is_number_integer() && code.get<int>() == 200) || (code.is_string() && code == "200");
    if (!answered) return fail(kRefused, "服务号服务未能处理该消息");
    return ok(answer["data"]);
}

}  // namespace

void registerOfficialRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::get, "/micro/server/search/{page}/{size}", [&ctx](Call& call) {
        auto name = call.request.queryValue("name");
        if (!validUtf8(name) || utf8Length(name) > kMaxQueryChars) return fail(kRefused, "搜索内容过长");
        json data = json::array();
        // Without a name the store isn't searched, so an empty search doesn't list accounts.
        if (name.empty()) return ok(data);
        for (const auto& a : ctx.store.searchOfficialAccounts(name, kSearchResults))
            data.push_back(officialAccountView(ctx.store, a, ctx.options.publicUrl));
        return ok(data);
    });

    routes.authed(verb::get, "/micro/server/{id}", [&ctx](Call& call) {
        return ok(
            officialAccountView(ctx.store, existingAccount(ctx, call.request.params.at("id")), ctx.options.publicUrl));
    });

    routes.authed(verb::get, "/micro/server/menu/list/{id}", [&ctx](Call& call) {
        json data = json::array();
        for (const auto& m : ctx.store.officialMenus(existingAccount(ctx, call.request.params.at("id")).id))
            data.push_back(menuView(m));
        return ok(data);
    });

    routes.authed(verb::post, "/micro/server/subscribe/{id}", [&ctx](Call& call) {
        ctx.store.subscribe(call.uid(), existingAccount(ctx, call.request.params.at("id")).id);
        return ok();
    });

    routes.authed(verb::delete_, "/micro/server/subscribe/{id}", [&ctx](Call& call) {
        // Only the id is parsed, with no lookup, so the request goes through even for an account
        // that existingAccount would not find.
        ctx.store.unsubscribe(call.uid(), idParam(call.request.params.at("id"), "id"));
        return ok();
    });

    // The client talks to an account through the service, so that the user's
    // session never reaches the account's endpoint and only allowed hosts are called.
    routes.authed(verb::post, "/micro/server/webhook/{id}", http::Router::Work::Outbound, [&ctx](Call& call) {
        auto account = existingAccount(ctx, call.request.params.at("id"));
        if (!ctx.store.isSubscribed(call.uid(), account.id)) return fail(kDenied, "请先关注该服务号");
        auto body = call.body();
        auto action = stringField(body, "action", false);
        if (action.empty()) action = "text";
        if (action != "text" && action != "menu") return fail(kRefused, "参数错误：action");
        auto content = stringField(body, "content", false);
        if (content.size() > kMaxMessageBytes) return fail(kRefused, "消息过长");
        if (account.webhook.empty()) return fail(kRefused, "请先配置服务号服务");
        // rfind from position 0 is a prefix test. Demo accounts are answered in process, ahead of
        // the URL, host and rate checks, which then don't apply to them.
        if (account.webhook.rfind(kDemoWebhookPrefix, 0) == 0) return ok(demoOfficialReply(action, content));

        auto target = outbound::parseWebhookUrl(account.webhook);
        if (target.scheme.empty()) return fail(kRefused, "服务号服务地址无效");
        if (!outbound::webhookAllowed(target, ctx.options.webhookHosts))
            return fail(kRefused, "服务号服务地址未获准访问");
        // Comes last so that requests refused above don't count against the user. The key is the
        // uid alone, so messages to different accounts share one limit.
        if (auto wait = ctx.guards.webhooks.hit(std::to_string(call.uid()), util::nowMs()))
            return fail(kRefused, "发送太频繁，" + retryText(wait));
        // format and title are passed on as sent, whatever their JSON type, with 0 and "" when
        // absent.
        json out = {{"content", content},
                    {"action", action},
                    {"format", body.value("format", json(0))},
                    {"title", body.value("title", json(""))},
                    {"uid", call.uid()}};
        auto result = outbound::postWebhook(account.webhook, out.dump(),
                                            std::chrono::milliseconds(ctx.options.limits.webhookTimeoutMs));
        return relayAnswer(result);
    });
}

}  // namespace lumo::api
