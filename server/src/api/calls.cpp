// One-to-one calls: who may ring whom, and the relay of each side's signalling
// to the one device of the other side that is in the call.
#include "api/call_events.hpp"
#include "api/input.hpp"
#include "api/relations.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

struct Peer {
    store::Id uid;
    std::string key;  // the call between the asker and this peer
};

Peer peerOf(const Call& call, const json& fields, const char* field) {
    auto uid = idField(fields, field);
    return {uid, CallRegistry::pairKey(call.uid(), uid)};
}

store::PushRecord from(const Call& call, const char* action, std::string content = {}) {
    return {.action = action, .content = std::move(content), .sender = std::to_string(call.uid())};
}

std::string kindText(CallKind kind) { return kind == CallKind::Video ? "1" : "0"; }

}  // namespace

void registerCallRoutes(Routes& routes) {
    Context& ctx = routes.context();
    // Starting a call reads the relations from the store; everything else is the registry's.
    constexpr auto kStore = http::Router::Work::Store;

    auto start = [&ctx](CallKind kind) {
        return [&ctx, kind](Call& call) {
            auto peer = peerOf(call, callFields(call), "targetId");
            auto user = ctx.store.userById(peer.uid);
            if (!user || user->disabled) return fail(kRefused, "用户不存在");
            if (!canMessage(ctx.store, call.uid(), peer.uid)) return fail(kRefused, "只能与好友或同事通话");
            countInvites(ctx, call, 1);
            auto o = ctx.calls.start({.key = peer.key,
                                      .kind = kind,
                                      .initiator = partyOf(call),
                                      .invitees = {{.uid = peer.uid, .name = user->name}}},
                                     util::nowMs());
            if (!o) return fail(kRefused, o.refusal);
            auto ring = from(call, kind == CallKind::Video ? push::action::kVideoCall : push::action::kVoiceCall);
            ring.title = json{{"name", call.user.name}}.dump();
            sendCallEvent(ctx, ring, o.invited);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/voice", kStore, start(CallKind::Voice));
    routes.authed(verb::post, "/webrtc/video", kStore, start(CallKind::Video));

    routes.authed(verb::post, "/webrtc/accept", [&ctx](Call& call) {
        auto peer = peerOf(call, callFields(call), "targetId");
        auto o = ctx.calls.accept(peer.key, partyOf(call));
        if (!o) return fail(kRefused, o.refusal);
        sendCallEvent(ctx, from(call, push::action::kCallAccepted), o.others);
        sendCallEvent(ctx, {.action = push::action::kCallAcceptedElsewhere, .sender = std::to_string(peer.uid)},
                      o.elsewhere);
        return ok();
    });

    // The callee declines (or gives up before any media arrived), or answers
    // that it is busy elsewhere; its devices that still ring stop.
    auto decline = [&ctx](const char* action, May may) {
        return [&ctx, action, may](Call& call) {
            auto peer = peerOf(call, callFields(call), "targetId");
            auto o = ctx.calls.leave(peer.key, partyOf(call), may);
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, from(call, action), o.others);
            sendCallEvent(ctx, {.action = push::action::kCallRejectedElsewhere, .sender = std::to_string(peer.uid)},
                          o.elsewhere);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/reject", decline(push::action::kCallRejected, May::Invitee));
    routes.authed(verb::post, "/webrtc/busy", decline(push::action::kCallBusy, May::Ringing));

    routes.authed(verb::post, "/webrtc/hangup", [&ctx](Call& call) {
        auto peer = peerOf(call, callFields(call), "targetId");
        auto o = ctx.calls.leave(peer.key, partyOf(call), May::Joined);
        if (!o) return fail(kRefused, o.refusal);
        sendCallEvent(ctx, from(call, push::action::kCallHungUp), o.others);
        return ok();
    });

    // The caller gives up before media arrived: the callee's devices still
    // ringing, or the one that answered. The kind is the call's, not the request's.
    routes.authed(verb::post, "/webrtc/cancel", [&ctx](Call& call) {
        auto peer = peerOf(call, callFields(call), "targetId");
        auto o = ctx.calls.end(peer.key, partyOf(call));
        if (!o) return fail(kRefused, o.refusal);
        sendCallEvent(ctx, from(call, push::action::kCallCancelled, kindText(o.call.kind)), o.others);
        return ok();
    });

    // Offers, answers and candidates: between the two devices in the call only.
    auto signal = [&ctx](const char* action) {
        return [&ctx, action](Call& call) {
            auto fields = callFields(call);
            auto peer = peerOf(call, fields, "uid");
            auto content = signalField(fields, "content");
            auto o = ctx.calls.relay(peer.key, partyOf(call), May::Joined, peer.uid);
            if (!o) return fail(kRefused, o.refusal);
            sendCallEvent(ctx, from(call, action, std::move(content)), o.others);
            return ok();
        };
    };
    routes.authed(verb::post, "/webrtc/transmit/offer", signal(push::action::kCallOffer));
    routes.authed(verb::post, "/webrtc/transmit/answer", signal(push::action::kCallAnswer));
    routes.authed(verb::post, "/webrtc/transmit/ice", signal(push::action::kCallIce));
}

}  // namespace lumo::api
