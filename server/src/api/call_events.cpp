#include "api/call_events.hpp"

#include "api/input.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {

CallRegistry::Settings callSettings(const app::Limits& limits) {
    return {.ringMs = limits.callRingSeconds * std::int64_t{1000},
            .reconnectMs = limits.callReconnectSeconds * std::int64_t{1000},
            .members = static_cast<std::size_t>(limits.callMembers),
            .calls = static_cast<std::size_t>(limits.calls),
            .callsPerUser = static_cast<std::size_t>(limits.callsPerUser)};
}

json callFields(const Call& call) {
    json fields = json::object();
    const auto& body = call.request.raw.body();
    if (!body.empty()) {
        auto parsed = parseJson(body);
        if (parsed.is_object()) fields = std::move(parsed);
        else
            for (const auto& [key, value] : http::parseQuery(body)) fields[key] = value;
    }
    for (const auto& [key, value] : call.request.query)
        if (!fields.contains(key)) fields[key] = value;
    return fields;
}

Party partyOf(const Call& call) { return {call.uid(), call.user.name, call.session.deviceId}; }

std::string signalField(const json& fields, const char* key) {
    auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) throw BadInput(std::string("缺少参数：") + key);
    auto text = it->is_string() ? it->get<std::string>() : it->dump();
    if (text.empty()) throw BadInput(std::string("缺少参数：") + key);
    if (text.size() > kMaxMessageBytes || !validUtf8(text)) throw BadInput("信令内容过长或含有无效字符");
    return text;
}

std::string switchField(const json& fields, const char* key) {
    auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) throw BadInput(std::string("缺少参数：") + key);
    if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
    auto text = it->is_string() ? it->get<std::string>() : it->dump();
    if (text == "true" || text == "1") return "true";
    if (text == "false" || text == "0") return "false";
    throw BadInput(std::string("参数错误：") + key);
}

void countInvites(Context& ctx, const Call& call, int n) {
    if (auto wait = ctx.guards.callInvites.hit(std::to_string(call.uid()), util::nowMs(), n))
        throw BadInput("呼叫过于频繁，" + retryText(wait));
}

// Every call event is live only, never kept in the offline list:
// - invitations (900, 901, 910, 911): a ring fetched from the offline list
//   minutes later would be a call long over (the client's offline routine has no
//   step for them either; its acknowledgement of a live one finds nothing to
//   drop, which is harmless);
// - answers and endings (902-906, 912-914, 918, 919, 923, 924) change a call
//   window that is open now, and a client drops them when none is;
// - signalling (907-909, 920-922) means something only to the peer connection
//   waiting for it;
// - switches and muting (915, 916, 925, 926) are the state of a running call;
// - answered or rejected elsewhere (928-931) stops a ringing that is happening now.
void sendCallEvent(Context& ctx, store::PushRecord record, const std::vector<Recipient>& to) {
    if (to.empty()) return;
    record.id = ctx.store.nextId();
    record.timestamp = util::nowMs();
    for (const auto& r : to) {
        auto copy = record;
        copy.receiver = std::to_string(r.uid);
        ctx.notifier.notify(r.uid, std::move(copy),
                            {.exceptDevice = r.exceptDevice, .onlyDevice = r.device, .transient = true});
    }
}

json memberNames(const CallView& call) {
    json names = json::object();
    for (const auto& s : call.seats)
        if (s.state != SeatState::Out) names[std::to_string(s.uid)] = s.name;
    return names;
}

void expireCalls(Context& ctx, std::int64_t now) {
    auto lapses = ctx.calls.expire(
        now, [&ctx](store::Id uid, const std::string& device) { return ctx.hub.deviceOnline(uid, device); });
    for (const auto& lapse : lapses) {
        const auto& call = lapse.call;
        auto initiator = std::to_string(call.initiator);
        if (!call.group) {
            auto kind = std::string(call.kind == CallKind::Video ? "1" : "0");
            if (lapse.why == Lapse::Why::Unanswered) {
                // The caller's own ring timeout cancels at the same time; this is
                // for a caller that went away without a word: the callee stops ringing.
                sendCallEvent(ctx, {.action = push::action::kCallCancelled, .content = kind, .sender = initiator},
                              lapse.self);
            } else {
                // To the peer, a participant whose device stayed away hung up, or
                // cancelled while the peer was still ringing.
                bool ringing = false;
                for (const auto& s : call.seats)
                    if (s.uid != lapse.uid) ringing = s.state == SeatState::Ringing;
                sendCallEvent(ctx,
                              {.action = ringing ? push::action::kCallCancelled : push::action::kCallHungUp,
                               .content = ringing ? kind : std::string{},
                               .sender = std::to_string(lapse.uid)},
                              lapse.others);
            }
            continue;
        }
        // The invitee's own window gives up at the same time; the others mark it.
        sendCallEvent(ctx,
                      {.action = lapse.why == Lapse::Why::Unanswered ? push::action::kGroupCallUnanswered
                                                                     : push::action::kGroupCallQuit,
                       .sender = std::to_string(lapse.uid),
                       .extra = call.key},
                      lapse.others);
        sendCallEvent(ctx, {.action = push::action::kGroupCallCancelled, .sender = initiator, .extra = call.key},
                      lapse.abandoned);
    }
}

}  // namespace lumo::api
