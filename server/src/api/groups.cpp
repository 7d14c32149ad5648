// Group management: who may change a group, the change, and the events that
// tell its members.
#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include "api/context.hpp"
#include "api/group_rules.hpp"
#include "api/input.hpp"
#include "api/relations.hpp"
#include "api/views.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"
#include "util/striped_mutex.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

constexpr const char* kNoGroup = "群组不存在";
constexpr const char* kOwnerOnly = "只有群主可以进行此操作";

// The events of one change. Each receiver's offline entry is written together
// with the change, and sent live once it is stored. The acting device applies
// the change itself, so it gets neither; the actor's other devices get both.
class Announcement {
public:
    Announcement(Context& ctx, const Call& call) : ctx_(ctx), call_(call), now_(util::nowMs()) {}

    // `record` to each of `receivers`, one event id for all.
    void add(store::PushRecord record, const std::vector<store::Id>& receivers) {
        record.id = ctx_.store.nextId();
        record.timestamp = now_;
        const auto& device = call_.session.deviceId;
        for (auto uid : receivers) {
            auto r = record;
            r.receiver = std::to_string(uid);
            // Entries for other users name no device, so nothing is held back from them. The
            // actor's entry names the acting device as the one to leave out.
            if (uid != call_.uid()) entries_.push_back({uid, std::move(r)});
            else if (!device.empty()) entries_.push_back({uid, std::move(r), device});
            // A session not yet bound to a device cannot be told apart from the
            // others: the actor's copy goes out live only, as for own messages.
            else ownLiveOnly_.push_back(std::move(r));
        }
    }

    std::vector<store::InboxEntry>& entries() { return entries_; }

    // A new group's id, known only once it is stored.
    void setGroup(store::Id groupId) {
        // Group events carry the group id as sender. On creation they are built with 0, so this
        // must run before sendLive, or a live-only copy would still name group 0.
        for (auto& e : entries_) e.record.sender = std::to_string(groupId);
        for (auto& r : ownLiveOnly_) r.sender = std::to_string(groupId);
    }

    // To be called after the store call has returned: if that throws, nothing goes out live about
    // a change that was not stored.
    void sendLive() {
        for (const auto& e : entries_) ctx_.notifier.sendLive(e.userId, e.record, e.exceptDevice);
        for (const auto& r : ownLiveOnly_) ctx_.notifier.sendLive(call_.uid(), r);
    }

private:
    Context& ctx_;
    const Call& call_;
    std::int64_t now_;
    std::vector<store::InboxEntry> entries_;
    std::vector<store::PushRecord> ownLiveOnly_;
};

// A snapshot of a group and its members. Handlers that change a group read it under the lock and
// address their events from it, so memberIds still lists those whom the change removes.
struct GroupState {
    store::Group group;
    std::vector<store::GroupMember> members;

    bool has(store::Id uid) const {
        for (const auto& m : members)
            if (m.userId == uid) return true;
        return false;
    }
    std::vector<store::Id> memberIds() const {
        std::vector<store::Id> ids;
        for (const auto& m : members) ids.push_back(m.userId);
        return ids;
    }
};

// The group as one of its members sees it; to anybody else it does not exist.
GroupState asMember(Context& ctx, const Call& call, store::Id groupId) {
    auto group = ctx.store.group(groupId);
    if (!group) throw BadInput(kNoGroup);
    GroupState state{*group, ctx.store.members(groupId)};
    if (!state.has(call.uid())) throw BadInput(kNoGroup);
    return state;
}

GroupState asOwner(Context& ctx, const Call& call, store::Id groupId) {
    // Membership comes first: an outsider is told that the group does not exist, and only a member
    // who is not the owner gets kOwnerOnly.
    auto state = asMember(ctx, call, groupId);
    if (state.group.ownerId != call.uid()) throw BadInput(kOwnerOnly);
    return state;
}

std::string actorTitle(const Call& call) { return json{{"name", call.user.name}}.dump(); }

// Lays out a group event: the group id as sender, the actor's id in extra, the actor's name as a
// JSON object in title, and the detail of the action in content. Receiver, id and timestamp stay
// open until Announcement::add fills them.
store::PushRecord event(const char* action, const Call& call, store::Id groupId, std::string content = {}) {
    return {.action = action,
            .content = std::move(content),
            .sender = std::to_string(groupId),
            .extra = std::to_string(call.uid()),
            .title = actorTitle(call)};
}

// The users the caller may bring into a group: existing, enabled, and friends or colleagues.
std::vector<store::User> invitees(Context& ctx, const Call& call, const std::vector<store::Id>& ids) {
    // All or nothing: the first id that fails throws, before anything is stored. The result keeps
    // the order of ids, which the invite route relies on for its list of names.
    std::vector<store::User> users;
    for (auto id : ids) {
        auto user = ctx.store.userById(id);
        if (!user || user->disabled) throw BadInput("用户不存在");
        if (!canMessage(ctx.store, call.uid(), id)) throw BadInput("只能邀请你的好友或同事加入群聊");
        users.push_back(std::move(*user));
    }
    return users;
}

// members is the size after the change, and the limit itself is allowed: with a limit of 100, 100
// members pass and 101 are refused.
void checkRoom(Context& ctx, std::size_t members) {
    auto most = static_cast<std::size_t>(ctx.guards.limits.groupMembers);
    if (members > most) throw BadInput("群成员不能超过" + std::to_string(most) + "人");
}

std::vector<store::GroupMember> newMembers(const std::vector<store::User>& users, std::int64_t now) {
    std::vector<store::GroupMember> out;
    for (const auto& u : users) out.push_back({.userId = u.id, .type = 0, .createTime = now});
    return out;
}

void check(const std::optional<std::string>& problem) {
    if (problem) throw BadInput(*problem);
}

}  // namespace

void registerGroupRoutes(Routes& routes) {
    Context& ctx = routes.context();
    // A change is checked and applied under its group's lock, so two changes
    // cannot both pass a check that only one of them may.
    auto locks = std::make_shared<util::StripedMutex>();

    // Stores the change with its events, then sends them live.
    auto apply = [&ctx](const store::GroupChange& change, Announcement& news) {
        // Handlers return through here while still holding their group's lock, so the live events
        // of two changes to one group are sent in the order in which the changes were stored.
        ctx.store.changeGroup(change, news.entries());
        news.sendLive();
        return ok();
    };

    // No lock is taken, since the group has no id that another request could name until it is
    // stored.
    routes.authed(verb::post, "/group", [&ctx](Call& call) {
        auto body = call.body();
        auto name = stringField(body, "name", false);
        check(groupNameProblem(name));
        auto ids = distinctIds(body.value("idList", json()), call.uid());
        if (ids.empty()) return fail(kRefused, "请选择群成员");
        // distinctIds has left out the caller, hence the one added here. Checking the size before
        // calling invitees spares the user lookups for a list that is too long.
        checkRoom(ctx, ids.size() + 1);
        auto users = invitees(ctx, call, ids);
        auto now = util::nowMs();
        auto members = newMembers(users, now);
        members.insert(members.begin(), store::GroupMember{.userId = call.uid(), .type = 1, .createTime = now});
        Announcement news(ctx, call);
        // The creator's other devices learn of the group the way the invitees do.
        auto told = ids;
        told.push_back(call.uid());
        news.add(event(push::action::kAddedToGroup, call, 0), told);
        auto id =
            ctx.store.createGroup({.name = name, .ownerId = call.uid(), .createTime = now}, members, news.entries());
        news.setGroup(id);
        news.sendLive();
        return ok(id);
    });

    routes.authed(verb::get, "/group/{id}", [&ctx](Call& call) {
        auto state = asMember(ctx, call, idParam(call.request.params.at("id"), "id"));
        return ok(groupView(ctx.store, state.group, ctx.options.publicUrl));
    });

    routes.authed(verb::delete_, "/group/{id}", [&ctx, locks, apply](Call& call) {
        auto groupId = idParam(call.request.params.at("id"), "id");
        auto lock = locks->lock(groupId);
        auto state = asOwner(ctx, call, groupId);
        Announcement news(ctx, call);
        news.add(event(push::action::kGroupDissolved, call, groupId), state.memberIds());
        return apply({.groupId = groupId, .dissolved = true}, news);
    });

    routes.authed(verb::patch, "/group/{id}/name", [&ctx, locks, apply](Call& call) {
        auto groupId = idParam(call.request.params.at("id"), "id");
        auto name = call.request.queryValue("name");
        // The lock is taken before the owner check and held until the handler returns. Otherwise
        // ownership could move between the check and the change, and a former owner's rename would
        // still go through.
        auto lock = locks->lock(groupId);
        auto state = asOwner(ctx, call, groupId);
        check(groupNameProblem(name));
        Announcement news(ctx, call);
        news.add(event(push::action::kGroupRenamed, call, groupId, name), state.memberIds());
        return apply({.groupId = groupId, .name = name}, news);
    });

    routes.authed(verb::post, "/group/notice/add", [&ctx, locks, apply](Call& call) {
        auto body = call.body();
        auto groupId = idField(body, "groupId");
        auto text = stringField(body, "text", false);
        auto lock = locks->lock(groupId);
        auto state = asOwner(ctx, call, groupId);
        check(groupNoticeProblem(text));
        Announcement news(ctx, call);
        news.add(event(push::action::kGroupNotice, call, groupId, text), state.memberIds());
        return apply({.groupId = groupId, .notice = text}, news);
    });

    routes.authed(verb::post, "/group/invite", [&ctx, locks, apply](Call& call) {
        auto body = call.body();
        auto groupId = idField(body, "groupId");
        // A missing idList becomes null, which distinctIds refuses as malformed. A list holding
        // only the caller comes out empty and gets the more helpful text below.
        auto ids = distinctIds(body.value("idList", json()), call.uid());
        auto lock = locks->lock(groupId);
        // Membership is enough to invite; the owner's rights are not needed.
        auto state = asMember(ctx, call, groupId);
        if (ids.empty()) return fail(kRefused, "请选择要邀请的人");
        for (auto id : ids)
            if (state.has(id)) return fail(kRefused, ctx.store.userById(id)->name + "已经在群里");
        auto users = invitees(ctx, call, ids);
        // By now the ids hold no present member and no repeats, so the plain sum is the new size.
        checkRoom(ctx, state.members.size() + ids.size());
        // The client names the first few invitees in this order.
        nlohmann::ordered_json names = nlohmann::ordered_json::object();
        // Ordinary json sorts its keys as text and would put "10" before "9"; ordered_json keeps
        // the order of the request.
        for (const auto& u : users) names[std::to_string(u.id)] = u.name;
        Announcement news(ctx, call);
        news.add(event(push::action::kAddedToGroup, call, groupId), ids);
        // state was read before the change, so the two events reach different people: when member
        // 1 of a group of 1 and 2 invites 3, user 3 gets kAddedToGroup, while 1 and 2 get
        // kGroupMembersAdded.
        news.add(event(push::action::kGroupMembersAdded, call, groupId, names.dump()), state.memberIds());
        return apply({.groupId = groupId, .added = newMembers(users, util::nowMs())}, news);
    });

    routes.authed(verb::post, "/group/member/delete", [&ctx, locks, apply](Call& call) {
        auto body = call.body();
        auto groupId = idField(body, "groupId");
        // Passing 0 instead of the caller's id keeps the owner in the list, so that naming oneself
        // is refused below and not silently dropped.
        auto ids = distinctIds(body.value("idList", json()), 0);
        auto lock = locks->lock(groupId);
        auto state = asOwner(ctx, call, groupId);
        if (ids.empty()) return fail(kRefused, "请选择要移除的成员");
        std::set<store::Id> removed(ids.begin(), ids.end());
        if (removed.count(call.uid())) return fail(kRefused, "不能移除群主");
        for (auto id : ids)
            if (!state.has(id)) return fail(kRefused, "用户不在群里");
        std::vector<store::Id> remaining;
        for (auto id : state.memberIds())
            if (!removed.count(id)) remaining.push_back(id);
        Announcement news(ctx, call);
        news.add(event(push::action::kRemovedFromGroup, call, groupId), ids);
        // Those removed and those who stay hear different events. Removing 4 and 9 from members 1,
        // 4, 9 and 12 sends the first event to 4 and 9, and the second, with content "4,9", to 1
        // and 12.
        news.add(event(push::action::kGroupMembersRemoved, call, groupId, joinIds(ids)), remaining);
        return apply({.groupId = groupId, .removed = ids}, news);
    });

    routes.authed(verb::delete_, "/group/member/quit/{id}", [&ctx, locks, apply](Call& call) {
        auto groupId = idParam(call.request.params.at("id"), "id");
        auto lock = locks->lock(groupId);
        auto state = asMember(ctx, call, groupId);
        // With the owner gone nobody could pass asOwner, so no one could rename, transfer or
        // dissolve the group.
        if (state.group.ownerId == call.uid()) return fail(kRefused, "群主不能退出群聊，请先转让或解散群组");
        // The leaver's other devices hear of it too.
        Announcement news(ctx, call);
        news.add(event(push::action::kGroupMemberLeft, call, groupId, std::to_string(call.uid())), state.memberIds());
        return apply({.groupId = groupId, .removed = {call.uid()}}, news);
    });

    routes.authed(verb::post, "/group/member/alias", [&ctx, locks, apply](Call& call) {
        auto body = call.body();
        auto groupId = idField(body, "groupId");
        auto alias = stringField(body, "alias", false);
        auto lock = locks->lock(groupId);
        auto state = asMember(ctx, call, groupId);
        check(groupAliasProblem(alias));
        auto record = event(push::action::kGroupMemberAlias, call, groupId, std::to_string(call.uid()));
        // This event puts the new alias in extra, replacing the actor's id, which content carries
        // instead.
        record.extra = alias;
        Announcement news(ctx, call);
        news.add(std::move(record), state.memberIds());
        return apply({.groupId = groupId, .alias = store::MemberAlias{call.uid(), alias}}, news);
    });

    routes.authed(verb::post, "/group/transfer/{id}", [&ctx, locks, apply](Call& call) {
        auto groupId = idParam(call.request.params.at("id"), "id");
        auto heir = idParam(call.request.queryValue("uid"), "uid");
        auto lock = locks->lock(groupId);
        // Ownership is read under the lock, so if the owner sends two transfers at once, the later
        // one finds the new owner in place and is refused.
        auto state = asOwner(ctx, call, groupId);
        if (heir == call.uid()) return fail(kRefused, "你已经是群主");
        // asOwner looks for membership first, so an owner from outside the group could not manage
        // it; the heir has to be a member already.
        if (!state.has(heir)) return fail(kRefused, "用户不在群里");
        Announcement news(ctx, call);
        news.add(event(push::action::kGroupTransferred, call, groupId, std::to_string(heir)), state.memberIds());
        return apply({.groupId = groupId, .newOwner = heir}, news);
    });

    // Builds the handlers for muting and unmuting, which differ only in the state stored, 1 or 0,
    // and in the event sent. The inner function copies state and action because it runs after this
    // call has returned.
    auto mute = [&ctx, locks, apply](int state, const char* action) {
        return [&ctx, locks, apply, state, action](Call& call) {
            auto groupId = idParam(call.request.params.at("id"), "id");
            auto lock = locks->lock(groupId);
            auto current = asOwner(ctx, call, groupId);
            Announcement news(ctx, call);
            news.add(event(action, call, groupId), current.memberIds());
            return apply({.groupId = groupId, .state = state}, news);
        };
    };
    routes.authed(verb::post, "/group/block/{id}", mute(1, push::action::kGroupMuted));
    routes.authed(verb::delete_, "/group/block/{id}", mute(0, push::action::kGroupUnmuted));
}

}  // namespace lumo::api
