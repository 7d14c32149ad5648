/*
 * Handles the requests by which users apply for, accept, label and end friendships, and silence or
 * restore notifications. A handler reads and checks its input, changes ctx.store and, where the
 * other person is concerned, notifies them afterwards, so a store call that throws leads to no
 * notice. Accepting depends on a request saved earlier by the apply route. Refusals leave as
 * fail(...) or as a thrown BadInput, in both cases before the store is changed.
 */
#include "api/context.hpp"
#include "api/input.hpp"
#include "http/url.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// The greeting comes percent-encoded, or raw from older clients, where "&" and
// "#" may be part of it: everything after "message=" is the text.
std::string greetingOf(const http::Request& r) {
    auto pos = r.rawQuery.find("message=");
    if (pos == std::string::npos) return {};
    auto raw = std::string_view(r.rawQuery).substr(pos + 8);
    auto decoded = http::percentDecode(raw, false);
    // Raw text may fail to decode, or decode to invalid UTF-8. It is then taken as sent, without a
    // check of its own, so the caller has to validate what it gets.
    return decoded && validUtf8(*decoded) ? *decoded : std::string(raw);
}

store::Id existingUser(Context& ctx, store::Id id) {
    auto user = ctx.store.userById(id);
    if (!user || user->disabled) throw BadInput("用户不存在");
    return id;
}

}  // namespace

void registerFriendRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::post, "/friend/apply/{uid}", [&ctx](Call& call) {
        auto target = existingUser(ctx, idParam(call.request.params.at("uid"), "uid"));
        if (target == call.uid()) return fail(kRefused, "不能添加自己为好友");
        if (ctx.store.areFriends(call.uid(), target)) return fail(kRefused, "对方已经是你的好友");
        auto message = greetingOf(call.request);
        if (!validUtf8(message)) return fail(kRefused, "验证信息格式不正确");
        if (utf8Length(message) > 200) return fail(kRefused, "验证信息不能超过200个字");
        auto now = util::nowMs();
        // Counted last, so requests refused above use up none of the hourly allowance. A non-zero
        // wait means refused and is the time in milliseconds that retryText puts into words.
        if (auto wait = ctx.guards.friendRequests.hit(std::to_string(call.uid()), now))
            return fail(kRefused, "好友请求过于频繁，" + retryText(wait));
        // A repeated request replaces the pending one, and the receiver is told again.
        ctx.store.saveFriendRequest({call.uid(), target, message, now});
        ctx.notifier.notify(target, {.action = push::action::kFriendRequest,
                                     .content = message,
                                     .sender = std::to_string(call.uid()),
                                     .receiver = std::to_string(target),
                                     .timestamp = now});
        return ok();
    });

    routes.authed(verb::post, "/friend/accept", [&ctx](Call& call) {
        auto body = call.body();
        auto applicant = idField(body, "uid");
        auto alias = stringField(body, "alias", false);
        if (!validUtf8(alias) || utf8Length(alias) > 32) return fail(kRefused, "备注不能超过32个字");
        auto from = ctx.store.userById(applicant);
        // The request must run from the applicant to the caller, so users cannot accept one they
        // sent themselves. A missing user, a disabled one and an absent request share one answer.
        if (!from || from->disabled || !ctx.store.friendRequest(applicant, call.uid()))
            return fail(kRefused, "好友请求不存在或已处理");
        ctx.store.acceptFriend(applicant, call.uid(), alias);
        ctx.notifier.notify(applicant, {.action = push::action::kFriendAccepted,
                                        .sender = std::to_string(call.uid()),
                                        .receiver = std::to_string(applicant)});
        return ok();
    });

    routes.authed(verb::delete_, "/friend/{uid}", [&ctx](Call& call) {
        // existingUser is not asked here, so this route does not turn the caller away when the
        // friend's account has been disabled.
        auto other = idParam(call.request.params.at("uid"), "uid");
        if (!ctx.store.areFriends(call.uid(), other)) return fail(kRefused, "对方不是你的好友");
        ctx.store.removeFriend(call.uid(), other);
        ctx.notifier.notify(other, {.action = push::action::kFriendRemoved,
                                    .sender = std::to_string(call.uid()),
                                    .receiver = std::to_string(other)});
        return ok();
    });

    routes.authed(verb::post, "/friend/alias", [&ctx](Call& call) {
        auto body = call.body();
        auto other = idField(body, "uid");
        auto alias = stringField(body, "alias", false);
        if (!validUtf8(alias) || utf8Length(alias) > 32) return fail(kRefused, "备注不能超过32个字");
        if (!ctx.store.areFriends(call.uid(), other)) return fail(kRefused, "对方不是你的好友");
        ctx.store.setFriendAlias(call.uid(), other, alias);
        return ok();
    });

    // parseId takes positive numbers only, so type runs from 1 to 4. Type 3 has no target and is
    // stored with 0; the others need a positive id. type=1&targetId=7 gives {7, 1},
    // type=3&targetId=0 gives {0, 3}, and type=3&targetId=7 is refused. Adding and removing both
    // read their input here, so the same query names the same silence in either.
    auto silence = [&ctx](Call& call) -> store::Silence {
        auto type = parseId(call.request.queryValue("type"));
        if (!type || *type > 4) throw BadInput("参数错误：type");
        auto targetText = call.request.queryValue("targetId");
        store::Id target = 0;
        if (*type != 3) target = idParam(targetText, "targetId");
        else if (!targetText.empty() && targetText != "0") throw BadInput("参数错误：targetId");
        return {target, static_cast<int>(*type)};
    };
    routes.authed(verb::post, "/notification/silent", [&ctx, silence](Call& call) {
        ctx.store.addSilence(call.uid(), silence(call));
        return ok();
    });
    routes.authed(verb::delete_, "/notification/silent", [&ctx, silence](Call& call) {
        ctx.store.removeSilence(call.uid(), silence(call));
        return ok();
    });
}

}  // namespace lumo::api
