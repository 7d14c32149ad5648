/*
 * Holds the calls in progress in a map under one mutex and moves their seats between Ringing,
 * Joined and Out. A request looks its call up by key, has checkLocked judge the asker's seat,
 * changes the seats, and returns an Outcome with a refusal or the recipients to notify. Outcomes
 * and lapses carry copies, so callers can send events after the lock is released. Time enters only
 * as the `now` argument: start and invite set ring deadlines, deviceLost marks a dropped device,
 * and a later call to expire acts on both.
 */
#include "api/call_registry.hpp"

#include <algorithm>

namespace lumo::api {
namespace {

constexpr const char* kNoCall = "通话不存在或已结束";
constexpr const char* kNotInCall = "你不在该通话中";
constexpr const char* kLeft = "你已离开该通话";
constexpr const char* kAnswered = "通话已接听";
constexpr const char* kNotAnswered = "通话尚未接通";
constexpr const char* kInitiatorOnly = "只有通话发起人可以进行此操作";
constexpr const char* kInitiatorDeclines = "通话发起人不能拒绝通话";
constexpr const char* kOtherDevice = "通话不在此设备上";
constexpr const char* kPeerAway = "对方不在通话中";

// The pointer leads into call.seats, so a push_back to that vector can invalidate it. Null means
// the user never had a seat; a user who left is still found, in state Out.
Seat* seatOf(CallView& call, store::Id uid) {
    for (auto& s : call.seats)
        if (s.uid == uid) return &s;
    return nullptr;
}

std::string tooMany(std::size_t members) { return "最多只能邀请" + std::to_string(members) + "个成员"; }

// The text must not be empty: Outcome converts to true when its refusal is empty, so the request
// would pass as done.
Outcome refused(std::string text) {
    Outcome o;
    o.refusal = std::move(text);
    return o;
}

// The seat starts with no device and lostAt 0. Assigning it over an old seat therefore also wipes
// the device that user was on before.
Seat ringing(const Party& p, std::int64_t until) {
    return {.uid = p.uid, .name = p.name, .state = SeatState::Ringing, .ringsUntil = until};
}

// The asker's other devices, which rang with the one that answered. A session
// that never bound a device cannot be told apart from them: nothing goes then.
std::vector<Recipient> elsewhereOf(const Party& asker) {
    if (asker.device.empty()) return {};
    return {{.uid = asker.uid, .exceptDevice = asker.device}};
}

}  // namespace

// Finds seats in state Out too, so callers that mean present participants must look at the state.
// The pointer holds only while seats is unchanged.
const Seat* CallView::seat(store::Id uid) const {
    for (const auto& s : seats)
        if (s.uid == uid) return &s;
    return nullptr;
}

// Ordering the two ids gives both sides the same key: pairKey(7, 3) and pairKey(3, 7) are both
// "3:7".
std::string CallRegistry::pairKey(store::Id a, store::Id b) {
    // Tags are letters and digits, so a pair key never equals one.
    return std::to_string(std::min(a, b)) + ":" + std::to_string(std::max(a, b));
}

// The result depends on the state at the time of the call, so take it before setting a seat to
// Out, or a joined user's device is lost from it.
Recipient CallRegistry::recipientOf(const Seat& seat) {
    // A ringing invitee rings on every device; a joined one is on one device.
    if (seat.state == SeatState::Joined) return {.uid = seat.uid, .device = seat.device};
    return {.uid = seat.uid};
}

// Helpers ending in Locked expect the caller to hold mutex_ and must not lock it themselves, as
// std::mutex is not recursive.
std::vector<Recipient> CallRegistry::othersLocked(const CallView& call, store::Id except) {
    std::vector<Recipient> out;
    for (const auto& s : call.seats)
        if (s.uid != except && s.state != SeatState::Out) out.push_back(recipientOf(s));
    return out;
}

// Returns null when the request is allowed and sets `out` only then. The refusals are constants
// with static storage, so the pointer stays good after the lock is gone.
const char* CallRegistry::checkLocked(CallView& call, const Party& asker, May may, Seat*& out) {
    auto* seat = seatOf(call, asker.uid);
    if (!seat) return kNotInCall;
    bool initiator = asker.uid == call.initiator;
    // This branch does not look for Out, so an initiator who left a group call still passes and
    // can end it for the rest.
    if (may == May::Initiator) {
        if (!initiator) return kInitiatorOnly;
    } else {
        if (seat->state == SeatState::Out) return kLeft;
        // The initiator is seated as Joined from the start and so gets this refusal as well, as
        // does a second device of an invitee who has already answered.
        if (may == May::Ringing && seat->state != SeatState::Ringing) return kAnswered;
        if (may == May::Joined && seat->state != SeatState::Joined) return kNotAnswered;
        if (may == May::Invitee && initiator) return kInitiatorDeclines;
    }
    // Once in the call, a participant speaks from the device that is in it only.
    if (seat->state == SeatState::Joined && !seat->device.empty() && asker.device != seat->device) return kOtherDevice;
    out = seat;
    return nullptr;
}

// A true result means `it` and all references into its call are dead, so callers copy what they
// need from the call first. On false nothing has changed.
bool CallRegistry::endIfEmptyLocked(Calls::iterator it, std::vector<Recipient>& abandoned) {
    const auto& seats = it->second.seats;
    if (std::any_of(seats.begin(), seats.end(), [](const Seat& s) { return s.state == SeatState::Joined; }))
        return false;
    for (const auto& s : seats)
        if (s.state == SeatState::Ringing) abandoned.push_back(recipientOf(s));
    calls_.erase(it);
    return true;
}

Outcome CallRegistry::start(const Start& start, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto existing = calls_.find(start.key);
    // Signalling names the peer only, so two calls between the same two users
    // could not be told apart: a new one takes the place of the old.
    bool replaces = existing != calls_.end() && !start.group && !existing->second.group;
    if (existing != calls_.end() && !replaces) return refused("通话标识已被使用");
    if (1 + start.invitees.size() > settings_.members) return refused(tooMany(settings_.members));
    // The call under the same key is left out because it would be replaced. With a limit of 3, a
    // user with three calls, one of them to this peer, counts 2 and may ring that peer again.
    auto started = std::count_if(calls_.begin(), calls_.end(), [&](const auto& entry) {
        return entry.second.initiator == start.initiator.uid && entry.first != start.key;
    });
    if (static_cast<std::size_t>(started) >= settings_.callsPerUser)
        return refused("同时进行的通话过多，请先结束其他通话");
    // A replacement frees the slot it takes, so it is still accepted when the registry is full.
    // The subtraction cannot wrap, since `replaces` implies at least one entry.
    if (calls_.size() - (replaces ? 1 : 0) >= settings_.calls) return refused("通话繁忙，请稍后再试");

    CallView call{.key = start.key,
                  .kind = start.kind,
                  .group = start.group,
                  .initiator = start.initiator.uid,
                  .chatGroup = start.chatGroup};
    call.seats.push_back({.uid = start.initiator.uid,
                          .name = start.initiator.name,
                          .state = SeatState::Joined,
                          .device = start.initiator.device});
    Outcome o;
    for (const auto& p : start.invitees) {
        call.seats.push_back(ringing(p, now + settings_.ringMs));
        o.invited.push_back({.uid = p.uid});
    }
    // Copied before the move on the next line empties `call`. That assignment also overwrites a
    // replaced call, whose seats are dropped without appearing in the outcome.
    o.call = call;
    calls_[start.key] = std::move(call);
    return o;
}

// The ring deadline is not consulted here: an answer counts until expire has set the seat to Out.
Outcome CallRegistry::accept(const std::string& key, const Party& asker) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return refused(kNoCall);
    Seat* seat = nullptr;
    if (auto refusal = checkLocked(it->second, asker, May::Ringing, seat)) return refused(refusal);
    seat->state = SeatState::Joined;
    seat->device = asker.device;
    seat->lostAt = 0;
    Outcome o;
    o.others = othersLocked(it->second, asker.uid);
    o.elsewhere = elsewhereOf(asker);
    o.call = it->second;
    return o;
}

Outcome CallRegistry::check(const std::string& key, const Party& asker, May may) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return refused(kNoCall);
    Seat* seat = nullptr;
    if (auto refusal = checkLocked(it->second, asker, may, seat)) return refused(refusal);
    Outcome o;
    o.call = it->second;
    return o;
}

Outcome CallRegistry::relay(const std::string& key, const Party& asker, May may, std::optional<store::Id> to) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return refused(kNoCall);
    Seat* seat = nullptr;
    if (auto refusal = checkLocked(it->second, asker, may, seat)) return refused(refusal);
    Outcome o;
    if (to) {
        // A target must be Joined because a ringing user has no chosen device yet. Naming oneself
        // is refused, so nothing is relayed back to the asker.
        auto* target = seatOf(it->second, *to);
        if (!target || *to == asker.uid || target->state != SeatState::Joined) return refused(kPeerAway);
        o.others.push_back(recipientOf(*target));
    } else {
        o.others = othersLocked(it->second, asker.uid);
    }
    o.call = it->second;
    return o;
}

Outcome CallRegistry::leave(const std::string& key, const Party& asker, May may) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return refused(kNoCall);
    Seat* seat = nullptr;
    if (auto refusal = checkLocked(it->second, asker, may, seat)) return refused(refusal);
    Outcome o;
    // Read before the state is overwritten below: only an asker who was still ringing has other
    // devices to silence.
    if (seat->state == SeatState::Ringing) o.elsewhere = elsewhereOf(asker);
    seat->state = SeatState::Out;
    seat->lostAt = 0;
    o.others = othersLocked(it->second, asker.uid);
    // Taken after the seat went Out and before the call may be erased, so the copy shows the asker
    // as gone.
    o.call = it->second;
    if (!it->second.group) {
        calls_.erase(it);
        o.ended = true;
    } else {
        // When the last joined member leaves, the invitees still ringing are in both `others` and
        // `abandoned`, since `others` was filled before this.
        o.ended = endIfEmptyLocked(it, o.abandoned);
    }
    return o;
}

Outcome CallRegistry::end(const std::string& key, const Party& asker) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return refused(kNoCall);
    Seat* seat = nullptr;
    if (auto refusal = checkLocked(it->second, asker, May::Initiator, seat)) return refused(refusal);
    Outcome o;
    o.others = othersLocked(it->second, asker.uid);
    o.call = it->second;
    o.ended = true;
    calls_.erase(it);
    return o;
}

// Either all users are rung or none. `fresh` adds seats and refuses anyone who has one, even in
// state Out; otherwise the users must have a seat that is not Joined, and one still ringing gets a
// new full ring time.
Outcome CallRegistry::invite(const std::string& key, const Party& asker, const std::vector<Party>& users, bool fresh,
                             std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return refused(kNoCall);
    Seat* seat = nullptr;
    if (auto refusal = checkLocked(it->second, asker, May::Initiator, seat)) return refused(refusal);
    // May::Initiator lets an initiator in state Out through, so inviting needs this check of its
    // own.
    if (seat->state == SeatState::Out) return refused(kLeft);
    auto& call = it->second;
    // Everything is checked before anything changes.
    for (auto p = users.begin(); p != users.end(); ++p) {
        auto* known = seatOf(call, p->uid);
        // Looks only at the entries before p, so for ids 5, 8, 5 the third is caught as a repeat
        // of the first.
        bool twice = std::any_of(users.begin(), p, [&](const Party& q) { return q.uid == p->uid; });
        if (twice || p->uid == asker.uid || (fresh && known) || (known && known->state == SeatState::Joined))
            return refused("该成员已在通话中");
        if (!fresh && !known) return refused("该成员不在通话中");
    }
    // Members who left keep their place: the initiator may ring them again.
    if (fresh && call.seats.size() + users.size() > settings_.members) return refused(tooMany(settings_.members));
    // From here `seat` must not be used: adding fresh seats may reallocate the vector it points
    // into.
    Outcome o;
    for (const auto& p : users) {
        if (fresh) call.seats.push_back(ringing(p, now + settings_.ringMs));
        else {
            auto* known = seatOf(call, p.uid);
            *known = ringing({.uid = p.uid, .name = known->name}, now + settings_.ringMs);
        }
        o.invited.push_back({.uid = p.uid});
    }
    // Users rung by this request are in `invited` and are skipped here, so the two lists do not
    // overlap.
    for (const auto& s : call.seats) {
        bool invitedNow = std::any_of(users.begin(), users.end(), [&](const Party& p) { return p.uid == s.uid; });
        if (s.uid != asker.uid && s.state != SeatState::Out && !invitedNow) o.others.push_back(recipientOf(s));
    }
    o.call = call;
    return o;
}

// Only notes the time; the seat stays Joined until expire. `now` must not be 0, which stands for
// connected. A further drop overwrites the mark and restarts the wait.
void CallRegistry::deviceLost(store::Id uid, const std::string& device, std::int64_t now) {
    if (device.empty()) return;
    std::lock_guard lock(mutex_);
    for (auto& [_, call] : calls_)
        for (auto& s : call.seats)
            if (s.uid == uid && s.state == SeatState::Joined && s.device == device) s.lostAt = now;
}

std::vector<Lapse> CallRegistry::expire(std::int64_t now,
                                        const std::function<bool(store::Id, const std::string&)>& online) {
    std::vector<Lapse> out;
    std::lock_guard lock(mutex_);
    for (auto it = calls_.begin(); it != calls_.end();) {
        bool ended = false;
        for (std::size_t i = 0; i < it->second.seats.size() && !ended; ++i) {
            auto& s = it->second.seats[i];
            Lapse lapse;
            if (s.state == SeatState::Ringing && s.ringsUntil <= now) {
                // The deadline itself counts as past: rung at 1000 with 60000 ms, the seat lapses
                // once `now` is 61000.
                lapse.why = Lapse::Why::Unanswered;
            } else if (s.state == SeatState::Joined && s.lostAt != 0 && s.lostAt + settings_.reconnectMs <= now) {
                // `online` is asked under the lock: it must not call back into the registry.
                if (online(s.uid, s.device)) {
                    // A returning device does not clear the mark itself; it is cleared here, once
                    // the reconnect time has passed and the device proves to be online.
                    s.lostAt = 0;
                    continue;
                }
                lapse.why = Lapse::Why::DeviceLost;
            } else {
                continue;
            }
            lapse.uid = s.uid;
            // Must come before the state becomes Out, while a joined seat still yields its single
            // device.
            lapse.self.push_back(recipientOf(s));
            s.state = SeatState::Out;
            s.lostAt = 0;
            // Seats lapse one by one, so a later seat due in the same sweep still counts as
            // present. If B and C both time out in A's group call, B's lapse lists A and C, and
            // C's lists only A.
            lapse.others = othersLocked(it->second, s.uid);
            lapse.call = it->second;
            if (!it->second.group) {
                it = calls_.erase(it);
                ended = true;
            } else {
                auto next = std::next(it);
                ended = endIfEmptyLocked(it, lapse.abandoned);
                if (ended) it = next;
            }
            lapse.ended = ended;
            out.push_back(std::move(lapse));
        }
        if (!ended) ++it;
    }
    return out;
}

std::size_t CallRegistry::size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

}  // namespace lumo::api
