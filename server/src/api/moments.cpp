// Moment routes: posting, deleting, the lists one may see, a user's picture
// gallery, and who may see whose moments.

#include <algorithm>

#include "api/context.hpp"
#include "api/input.hpp"
#include "api/moment_audience.hpp"
#include "api/moment_post.hpp"
#include "api/moment_views.hpp"
#include "api/relations.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

constexpr int kMomentPage = 20;
constexpr int kGallerySize = 10;

// Shared by setting and removing a rule, so both refuse oneself, an unknown user and a type other
// than "0" or "1".
store::MomentRule ruleOf(Context& ctx, const Call& call) {
    auto target = idParam(call.request.params.at("targetId"), "targetId");
    const auto& type = call.request.params.at("type");
    if (type != "0" && type != "1") throw BadInput("参数错误：type");
    if (target == call.uid()) throw BadInput("不能对自己设置朋友圈权限");
    if (!ctx.store.userById(target)) throw BadInput("用户不存在");
    return {target, type == "0" ? store::kMomentBlacked : store::kMomentIgnored};
}

int pageParam(const Call& call) {
    const auto& text = call.request.params.at("page");
    auto page = text == "0" ? std::optional<store::Id>(0) : parseId(text);
    // Pages count from 0. The cap also keeps the offset in pageOf within an int: 100000 * 20 is
    // 2000000.
    if (!page || *page > 100000) throw BadInput("参数错误：page");
    return static_cast<int>(*page);
}

Envelope pageOf(Context& ctx, store::Id viewer, const std::vector<store::Id>& authors, int page) {
    auto count = ctx.store.visibleMomentCount(viewer, authors);
    auto moments = ctx.store.visibleMoments(viewer, authors, page * kMomentPage, kMomentPage);
    auto answer = ok(momentsView(ctx.store, moments, viewer));
    // Rounds the page count up: 41 moments give 60 / 20 = 3 pages, 40 give 59 / 20 = 2, none gives
    // 0.
    answer.page = Page{count, (count + kMomentPage - 1) / kMomentPage, page, kMomentPage};
    return answer;
}

// The author of another user's page, when the viewer may look at it at all.
store::Id pageOwner(Context& ctx, const Call& call) {
    auto owner = idParam(call.request.params.at("uid"), "uid");
    auto user = ctx.store.userById(owner);
    if (!user || user->disabled) throw BadInput("用户不存在", kNotFound);
    // Looks only at the tie between the two users. A "blacked" rule isn't tested here, so callers
    // must still ask maySeeAuthor.
    if (owner != call.uid() && !canMessage(ctx.store, call.uid(), owner)) throw BadInput("只能查看好友和同事的朋友圈");
    return owner;
}

// The record's fields are reused: sender is filled from the moment's id rather than a user's, and
// extra holds the author's uid. The record's own id is left for tell to set.
store::PushRecord momentEvent(const char* action, const store::Moment& m, store::Id to) {
    return {.action = action,
            .sender = std::to_string(m.id),
            .receiver = std::to_string(to),
            .extra = std::to_string(m.uid),
            .timestamp = util::nowMs()};
}

// Builds one entry per reader, each with an id of its own, and sends nothing. The entries go to
// the store with the change they tell of, and to sendLive afterwards.
std::vector<store::InboxEntry> tell(Context& ctx, const char* action, const store::Moment& m) {
    std::vector<store::InboxEntry> entries;
    for (auto uid : audienceOf(ctx.store, m)) {
        auto record = momentEvent(action, m, uid);
        record.id = ctx.store.nextId();
        entries.push_back({uid, std::move(record)});
    }
    return entries;
}

void sendLive(Context& ctx, const std::vector<store::InboxEntry>& entries) {
    for (const auto& e : entries) ctx.notifier.sendLive(e.userId, e.record);
}

}  // namespace

// The handlers hold a reference to the context after this function returns, so the context must
// outlive the routes.
void registerMomentRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::post, "/moment", [&ctx](Call& call) {
        auto moment = momentFromPost(ctx, call);
        auto entries = tell(ctx, push::action::kMomentPosted, moment);
        moment.id = ctx.store.addMoment(moment, entries);
        // Follows addMoment, so if storing throws, nobody is told live of a moment that wasn't
        // saved.
        sendLive(ctx, entries);
        auto answer = ok(moment.id);
        answer.timestamp = moment.createTime;
        return answer;
    });

    routes.authed(verb::delete_, "/moment/{id}", [&ctx](Call& call) {
        auto moment = ctx.store.moment(idParam(call.request.params.at("id"), "id"));
        // Visibility is tested before ownership: a caller who may not see the moment gets the same
        // answer as for a missing one, and so isn't told that it exists.
        if (!moment || !maySee(ctx.store, *moment, call.uid())) return fail(kNotFound, "朋友圈不存在或已删除");
        if (moment->uid != call.uid()) return fail(kRefused, "只能删除自己的朋友圈");
        // The audience is worked out from the loaded moment before it is deleted, with the rules
        // and contacts of now, not those of the time it was posted.
        auto entries = tell(ctx, push::action::kMomentDeleted, *moment);
        ctx.store.deleteMoment(moment->id, entries);
        sendLive(ctx, entries);
        return ok();
    });

    routes.authed(verb::get, "/moment/{id}", [&ctx](Call& call) {
        auto moment = ctx.store.moment(idParam(call.request.params.at("id"), "id"));
        if (!moment || !maySee(ctx.store, *moment, call.uid())) return fail(kNotFound, "朋友圈不存在或已删除");
        // One moment in gives exactly one view out, so front() is valid.
        return ok(momentsView(ctx.store, {*moment}, call.uid()).front());
    });

    routes.authed(verb::get, "/moment/timeline/{page}", [&ctx](Call& call) {
        return pageOf(ctx, call.uid(), timelineAuthors(ctx.store, call.uid()), pageParam(call));
    });
    routes.authed(verb::get, "/moment/list/me/{page}",
                  [&ctx](Call& call) { return pageOf(ctx, call.uid(), {call.uid()}, pageParam(call)); });
    routes.authed(verb::get, "/moment/list/other/{uid}/{page}", [&ctx](Call& call) {
        auto owner = pageOwner(ctx, call);
        std::vector<store::Id> authors;
        // A blacked viewer gets past pageOwner, and the page is then asked for with no authors
        // instead of being refused.
        if (maySeeAuthor(ctx.store, call.uid(), owner)) authors.push_back(owner);
        return pageOf(ctx, call.uid(), authors, pageParam(call));
    });

    routes.authed(verb::get, "/moment/gallery/{uid}", [&ctx](Call& call) {
        auto owner = pageOwner(ctx, call);
        // The same case as in the list above: an empty gallery, not a refusal.
        if (!maySeeAuthor(ctx.store, call.uid(), owner)) return ok(json::array());
        auto moments = ctx.store.visibleMoments(call.uid(), {owner}, 0, kGallerySize, true);
        json out = json::array();
        for (const auto& m : moments) out.push_back(galleryView(m));
        return ok(out);
    });

    routes.authed(verb::post, "/moment/rule/{targetId}/{type}", [&ctx](Call& call) {
        ctx.store.addMomentRule(call.uid(), ruleOf(ctx, call));
        return ok();
    });
    routes.authed(verb::delete_, "/moment/rule/{targetId}/{type}", [&ctx](Call& call) {
        ctx.store.removeMomentRule(call.uid(), ruleOf(ctx, call));
        return ok();
    });
}

}  // namespace lumo::api
