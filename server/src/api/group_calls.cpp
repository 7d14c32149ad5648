// Group calls: who may be rung into a call, and the relay of each member's
// events to the others, by the call's tag.
#include <algorithm>

#include "api/call_events.hpp"
#include "api/input.hpp"
#include "api/relations.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

constexpr std::size_t kMaxTagLength = 64;

// The client's tag is "u" and 31 letters or digits; any short word of those will do.
std::string tagOf(const json& fields) {
    auto tag = stringField(fields, "tag");
    bool word = !tag.empty() && tag.size() <= kMaxTagLength && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    });
    if (!word) throw BadInput("参数错误：tag");
    return tag;
}

// The ids of a {user id: name} map (sent as an object or as its JSON text);
// the names are the service's own.
std::vector<store::Id> idsOf(const json& fields, const char* key, std::size_t most) {
    auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) throw BadInput(std::string("缺少参数：") + key);
    auto map = it->is_string() ? parseJson(it->get<std::string>()) : *it;
    if (!map.is_object()) throw BadInput(std::string("参数错误：") + key);
    if (map.size() > most) throw BadInput("最多只能邀请" + std::to_string(most) + "个成员");
    std::vector<store::Id> ids;
    for (const auto& [text, _] : map.items()) {
        auto id = parseId(text);
        if (!id) throw BadInput(std::string("参数错误：") + key);
        ids.push_back(*id);
    }
    return ids;
}

int videoOf(const json& fields) {
    auto it = fields.find("video");
    if (it == fields.end() || it->is_null()) return 0;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    auto text = it->is_string() ? it->get<std::string>() : it->dump();
    return text == "1" || text == "true" ? 1 : 0;
}

// The users the asker may ring into a call: the members of the chat group the
// call belongs to when it names one; otherwise (the call-record pages) the
// asker's friends and colleagues, and whoever shares a chat group with the asker.
std::vector<Party> admitted(Context& ctx, const Call& call, const std::vector<store::Id>& ids,
                            std::optional<store::Id> chatGroup) {
    std::optional<std::vector<store::Group>> groups;
    auto sharesGroup = [&](store::Id uid) {
        if (!groups) groups = ctx.store.groupsOf(call.uid());
        return std::any_of(groups->begin(), groups->end(),
                           [&](const store::Group& g) { return ctx.store.member(g.id, uid).has_value(); });
    };
    std::vector<Party> out;
    for (auto id : ids) {
        if (id == call.uid()) continue;
        if (std::any_of(out.begin(), out.end(), [&](const Party& p) { return p.uid == id; })) continue;
        auto user = ctx.store.userById(id);
        if (!user || user->disabled) throw BadInput("用户不存在");
        if (chatGroup) {
            if (!ctx.store.member(*chatGroup, id)) throw BadInput("只能邀请本群成员");
        } else if (!canMessage(ctx.store, call.uid(), id) && !sharesGroup(id)) {
            throw BadInput("只能邀请好友、同事或同群成员");
        }
        out.push_back({.uid = id, .name = user->name});
    }
    if (out.empty()) throw BadInput("请选择通话成员");
    return out;
}

store::PushRecord from(const Call& call, const char* action, const std::string& tag, std::string content = {}) {
    return {.action = action, .content = std::move(content), .sender = std::to_string(call.uid()), .extra = tag};
}

store::PushRecord fromInitiator(const CallView& view, const char* action) {
    return {.action = action, .sender = std::to_string(view.initiator), .extra = view.key};
}

const char* invitationOf(CallKind kind) {
    return kind == CallKind::Video ? push::action::kGroupVideoCall : push::action::kGroupVoiceCall;
}

// Who is rung gets every participant's name; the initiator sends it.
void ring(Context& ctx, const Outcome& o) {
    auto record = fromInitiator(o.call, invitationOf(o.call.kind));
    record.content = memberNames(o.call).dump();
    sendCallEvent(ctx, record, o.invited);
}

}  // namespace

void registerGroupCallRoutes(Routes& routes) {
    Context& ctx = routes.context();
    constexpr auto kStore = http::Router::Work::Store;
    const auto most = static_cast<std::size_t>(ctx.guards.limits.callMembers);

    auto start = [&ctx, most](CallKind kind) {
        return [&ctx, kind, most](Call& call) {
            auto fields = callFields(call);
            auto tag = tagOf(fields);
            // Not sent by every client: without it the call belongs to no chat group.
            auto chatGroup = optionalIdField(fields, "groupId");
            if (chatGroup && !ctx.store.member(*chatGroup, call.uid())) return fail(kRefused, "群组不存在");
            auto invitees = admitted(ctx, call, idsOf(fields, "member", most), chatGroup);
            countInvites(ctx, call, static_cast<int>(invitees.size()));
            auto o = ctx.calls.start({.key = tag,
                                      .kind = kind,
                                      .group = true,
                                      .chatGroup = chatGroup,
                                      .initiator = partyOf(call),
                                      .invitees = std::move(invitees)},
                                     util::nowMs());
            if (!o) return fail(kRefused, o.refusal);
            ring(ctx, o);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/group/voice", kStore, start(CallKind::Voice));
    routes.authed(verb::post, "/webrtc/group/video", kStore, start(CallKind::Video));

    routes.authed(verb::post, "/webrtc/group/accept", [&ctx](Call& call) {
        auto fields = callFields(call);
        auto tag = tagOf(fields);
        auto o = ctx.calls.accept(tag, partyOf(call));
        if (!o) return fail(kRefused, o.refusal);
        auto video = o.call.kind == CallKind::Video ? videoOf(fields) : 0;
        sendCallEvent(ctx,
                      from(call, push::action::kGroupCallAccepted, tag, json{{"audio", 1}, {"video", video}}.dump()),
                      o.others);
        sendCallEvent(ctx, fromInitiator(o.call, push::action::kGroupCallAcceptedElsewhere), o.elsewhere);
        return ok();
    });

    routes.authed(verb::post, "/webrtc/group/add", kStore, [&ctx, most](Call& call) {
        auto fields = callFields(call);
        auto tag = tagOf(fields);
        auto allowed = ctx.calls.check(tag, partyOf(call), May::Initiator);
        if (!allowed) return fail(kRefused, allowed.refusal);
        auto users = admitted(ctx, call, idsOf(fields, "newMember", most), allowed.call.chatGroup);
        countInvites(ctx, call, static_cast<int>(users.size()));
        auto o = ctx.calls.invite(tag, partyOf(call), users, true, util::nowMs());
        if (!o) return fail(kRefused, o.refusal);
        json added = json::object();
        for (const auto& u : users) added[std::to_string(u.uid)] = u.name;
        sendCallEvent(ctx, from(call, push::action::kGroupCallMembersAdded, tag, added.dump()), o.others);
        ring(ctx, o);
        return ok();
    });

    // A member who declined, was busy, left or never answered is rung again.
    routes.authed(verb::post, "/webrtc/group/recall", [&ctx](Call& call) {
        auto fields = callFields(call);
        auto tag = tagOf(fields);
        auto uid = idField(fields, "uid");
        auto allowed = ctx.calls.check(tag, partyOf(call), May::Initiator);
        if (!allowed) return fail(kRefused, allowed.refusal);
        countInvites(ctx, call, 1);
        auto o = ctx.calls.invite(tag, partyOf(call), {{.uid = uid}}, false, util::nowMs());
        if (!o) return fail(kRefused, o.refusal);
        ring(ctx, o);
        return ok();
    });

    // Offers, answers and candidates: to the one device of that member which is in the call.
    auto signal = [&ctx](const char* action, const char* contentKey) {
        return [&ctx, action, contentKey](Call& call) {
            auto fields = callFields(call);
            auto tag = tagOf(fields);
            auto uid = idField(fields, "uid");
            auto record = from(call, action, tag, signalField(fields, contentKey));
            // The answering side needs the offer's media and the tag back.
            if (std::string_view(action) == push::action::kGroupCallOffer)
                record.extra = json{{"audio", 1}, {"video", videoOf(fields)}, {"tag", tag}}.dump();
            auto o = ctx.calls.relay(tag, partyOf(call), May::Joined, uid);
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, record, o.others);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/group/transmit/offer", signal(push::action::kGroupCallOffer, "description"));
    routes.authed(verb::post, "/webrtc/group/transmit/answer", signal(push::action::kGroupCallAnswer, "description"));
    routes.authed(verb::post, "/webrtc/group/transmit/ice", signal(push::action::kGroupCallIce, "content"));

    // The asker declines, is busy or leaves; its devices that still ring stop,
    // and a call nobody is in any more ends for those still ringing.
    auto leave = [&ctx](const char* action, May may) {
        return [&ctx, action, may](Call& call) {
            auto tag = tagOf(callFields(call));
            auto o = ctx.calls.leave(tag, partyOf(call), may);
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, from(call, action, tag), o.others);
            sendCallEvent(ctx, fromInitiator(o.call, push::action::kGroupCallRejectedElsewhere), o.elsewhere);
            sendCallEvent(ctx, fromInitiator(o.call, push::action::kGroupCallCancelled), o.abandoned);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/group/busy", leave(push::action::kGroupCallBusy, May::Ringing));
    routes.authed(verb::post, "/webrtc/group/reject", leave(push::action::kGroupCallRejected, May::Invitee));
    routes.authed(verb::post, "/webrtc/group/quit", leave(push::action::kGroupCallQuit, May::InCall));

    // The initiator ends the call for everybody: before anyone connected, or the whole meeting.
    auto end = [&ctx](const char* action) {
        return [&ctx, action](Call& call) {
            auto tag = tagOf(callFields(call));
            auto o = ctx.calls.end(tag, partyOf(call));
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, from(call, action, tag), o.others);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/group/cancel", end(push::action::kGroupCallCancelled));
    routes.authed(verb::post, "/webrtc/group/finish", end(push::action::kGroupCallFinished));

    // A member's own camera or microphone went on or off.
    auto toggled = [&ctx](const char* action) {
        return [&ctx, action](Call& call) {
            auto fields = callFields(call);
            auto tag = tagOf(fields);
            auto value = switchField(fields, "value");
            auto o = ctx.calls.relay(tag, partyOf(call), May::InCall);
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, from(call, action, tag, value), o.others);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/group/camera/switch", toggled(push::action::kGroupCamera));
    routes.authed(verb::post, "/webrtc/group/microphone/switch", toggled(push::action::kGroupMicrophone));

    // The initiator forbids or allows every other member's microphone.
    auto muting = [&ctx](const char* action) {
        return [&ctx, action](Call& call) {
            auto tag = tagOf(callFields(call));
            auto o = ctx.calls.relay(tag, partyOf(call), May::Initiator);
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, from(call, action, tag), o.others);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/group/microphone/disable", muting(push::action::kGroupMicrophonesDisabled));
    routes.authed(verb::post, "/webrtc/group/microphone/resume", muting(push::action::kGroupMicrophonesResumed));
}

}  // namespace lumo::api
