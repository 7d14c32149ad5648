// Comment and praise routes: only on moments the caller may see; a comment is
// deleted by its author or the moment's.

#include <set>

#include "api/context.hpp"
#include "api/input.hpp"
#include "api/moment_audience.hpp"
#include "api/moment_views.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Compared with utf8Length, not the byte size, so 500 Chinese characters pass although they take
// 1500 bytes. The refusal text in commentText repeats the number and must change with it.
constexpr std::size_t kMaxCommentText = 500;

// The moment, when the caller may see it; the same answer whether it is gone or hidden.
store::Moment visibleMoment(Context& ctx, const Call& call, store::Id id) {
    // Both failures throw, so callers use the returned moment without a check. The empty test has
    // to come first because maySee is given *moment.
    auto moment = ctx.store.moment(id);
    if (!moment || !maySee(ctx.store, *moment, call.uid())) throw BadInput("朋友圈不存在或已删除", kNotFound);
    return *moment;
}

// Takes the type as a number or as its text, so 1 and "1" both give kReply. A missing field or
// another value throws. Praise can't be asked for here; it has its own route.
int commentType(const json& body) {
    auto it = body.find("type");
    if (it != body.end() && (*it == 0 || *it == "0")) return store::kComment;
    if (it != body.end() && (*it == 1 || *it == "1")) return store::kReply;
    throw BadInput("参数错误：type");
}

// UTF-8 validity is tested before characters are counted. Blank means only spaces, tabs and line
// breaks; text that passes is returned as sent, outer spaces included.
std::string commentText(const json& body) {
    auto content = stringField(body, "content", false);
    if (!validUtf8(content)) throw BadInput("参数错误：content");
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) throw BadInput("内容不能为空");
    if (utf8Length(content) > kMaxCommentText) throw BadInput("评论不能超过500个字");
    return content;
}

// One entry per user told, the actor left out.
std::vector<store::InboxEntry> entriesFor(Context& ctx, const std::set<store::Id>& users, store::Id actor,
                                          const store::PushRecord& record) {
    std::vector<store::InboxEntry> out;
    for (auto uid : users) {
        if (uid == actor || uid == 0) continue;
        // The record is a template: each user gets a copy with its own id and receiver, while the
        // other fields stay the same.
        auto r = record;
        r.id = ctx.store.nextId();
        r.receiver = std::to_string(uid);
        out.push_back({uid, std::move(r)});
    }
    return out;
}

void sendLive(Context& ctx, const std::vector<store::InboxEntry>& entries) {
    for (const auto& e : entries) ctx.notifier.sendLive(e.userId, e.record);
}

Envelope saveComment(Context& ctx, const Call& call, const store::Moment& moment, store::Comment comment,
                     store::Id repliedTo) {
    // One clock reading serves the comment, the push record and the answer, so all three carry the
    // same time.
    comment.createTime = util::nowMs();
    // A set, so a moment's author who is also the one replied to is told once. When user 5 answers
    // user 7 under 5's own moment, the set is {5, 7} and entriesFor drops 5 as the actor.
    std::set<store::Id> told{moment.uid};
    if (repliedTo != 0) told.insert(repliedTo);
    auto entries = entriesFor(ctx, told, call.uid(),
                              {.action = push::action::kMomentComment,
                               .sender = std::to_string(moment.id),
                               .extra = std::to_string(moment.uid),
                               .title = repliedTo != 0 ? std::to_string(repliedTo) : std::string(),
                               .timestamp = comment.createTime});
    // The comment and its inbox entries go to the store in one call. If no id comes back, the
    // request fails and nothing is sent live, so sendLive must stay after the test.
    auto id = ctx.store.addComment(comment, entries);
    if (!id) return fail(kNotFound, comment.parentId != 0 ? "评论不存在或已删除" : "朋友圈不存在或已删除");
    sendLive(ctx, entries);
    auto answer = ok(*id);
    answer.timestamp = comment.createTime;
    return answer;
}

}  // namespace

void registerCommentRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::post, "/comment", [&ctx](Call& call) {
        auto body = call.body();
        store::Comment comment{.uid = call.uid(), .type = commentType(body), .content = commentText(body)};
        auto moment = visibleMoment(ctx, call, idField(body, "momentId"));
        comment.momentId = moment.id;
        store::Id repliedTo = 0;
        // The parent must belong to this same moment, or a reply could point into one the caller
        // hasn't been checked against. A reply to a reply keeps that reply as its parent and tells
        // its author.
        if (comment.type == store::kReply) {
            auto parent = ctx.store.comment(idField(body, "parentId"));
            if (!parent || parent->momentId != moment.id || parent->deleted || parent->type == store::kPraise)
                return fail(kNotFound, "评论不存在或已删除");
            comment.parentId = parent->id;
            repliedTo = parent->uid;
        }
        return saveComment(ctx, call, moment, comment, repliedTo);
    });

    routes.authed(verb::post, "/comment/praise/{momentId}", [&ctx](Call& call) {
        auto moment = visibleMoment(ctx, call, idParam(call.request.params.at("momentId"), "momentId"));
        // Praising twice keeps the first praise.
        if (auto praise = ctx.store.praiseOf(moment.id, call.uid())) {
            // A repeat answers with the stored id and time and bypasses saveComment, so the
            // moment's author isn't told again.
            auto answer = ok(praise->id);
            answer.timestamp = praise->createTime;
            return answer;
        }
        return saveComment(ctx, call, moment, {.momentId = moment.id, .uid = call.uid(), .type = store::kPraise}, 0);
    });

    routes.authed(verb::get, "/comment/{id}", [&ctx](Call& call) {
        auto comment = ctx.store.comment(idParam(call.request.params.at("id"), "id"));
        if (!comment) return fail(kNotFound, "评论不存在或已删除");
        // Called for its exception alone: a caller who may not see the moment gets kNotFound.
        visibleMoment(ctx, call, comment->momentId);
        return ok(commentView(*comment));
    });

    routes.authed(verb::delete_, "/comment/{id}", [&ctx](Call& call) {
        auto comment = ctx.store.comment(idParam(call.request.params.at("id"), "id"));
        if (!comment || comment->deleted) return fail(kNotFound, "评论不存在或已删除");
        auto moment = visibleMoment(ctx, call, comment->momentId);
        if (call.uid() != comment->uid && call.uid() != moment.uid) return fail(kRefused, "只能删除自己的评论");
        // Those told when the comment was written also hear of its removal. The comment's author
        // is added for the case where the moment's author deletes it.
        std::set<store::Id> told{moment.uid, comment->uid};
        if (comment->parentId != 0)
            if (auto parent = ctx.store.comment(comment->parentId)) told.insert(parent->uid);
        auto entries = entriesFor(ctx, told, call.uid(),
                                  {.action = push::action::kMomentCommentRemoved,
                                   .content = std::to_string(comment->id),
                                   .sender = std::to_string(moment.id),
                                   .extra = std::to_string(moment.uid),
                                   .title = std::to_string(comment->uid),
                                   .timestamp = util::nowMs()});
        ctx.store.removeComment(comment->id, entries);
        sendLive(ctx, entries);
        return ok();
    });
}

}  // namespace lumo::api
