#pragma once

// The calls in progress, kept in memory: who takes part, on which device, and
// until when an invitation rings. It decides who may do what in a call and who
// hears of it; the call routes word the push messages.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"

namespace lumo::api {

enum class CallKind { Voice, Video };

// The connections an event goes to: one device of a user, or all of them but one.
struct Recipient {
    store::Id uid = 0;
    std::string device;        // only this device; empty: every device of the user...
    std::string exceptDevice;  // ...except this one, when set
    bool operator==(const Recipient&) const = default;
};

// A user as a request names it; `device` is the requesting session's (empty
// while that session never bound a push connection).
struct Party {
    store::Id uid = 0;
    std::string name;
    std::string device;
};

enum class SeatState { Ringing, Joined, Out };

struct Seat {
    store::Id uid = 0;
    std::string name;
    SeatState state = SeatState::Ringing;
    std::string device;           // Joined: the device in the call (empty: not known, so every device)
    std::int64_t ringsUntil = 0;  // Ringing: the invitation's end
    std::int64_t lostAt = 0;      // Joined: when its device's last push connection dropped (0: connected)
};

struct CallView {
    std::string key;
    CallKind kind = CallKind::Voice;
    bool group = false;
    store::Id initiator = 0;
    std::optional<store::Id> chatGroup;  // the chat group whose members alone may be invited
    std::vector<Seat> seats;             // the initiator first, then in order of invitation

    const Seat* seat(store::Id uid) const;
};

// Who may ask for something, by the asker's seat.
enum class May {
    Ringing,    // an invitee who has not answered yet
    Joined,     // a participant in the call, from the device that is in it
    InCall,     // ringing or joined
    Invitee,    // ringing or joined, not the initiator
    Initiator,  // the one who started the call, whatever its seat
};

// What a request did: a refusal, or who hears of it.
struct Outcome {
    std::string refusal;               // Chinese, for the envelope; empty when done
    std::vector<Recipient> others;     // the other participants concerned
    std::vector<Recipient> elsewhere;  // the asker's other devices, which were ringing too
    std::vector<Recipient> invited;    // the users rung by this request, all their devices
    std::vector<Recipient> abandoned;  // ringing invitees of a group call nobody is left in
    bool ended = false;                // the call is over and forgotten
    CallView call;                     // as it is after the request (before it ended)

    explicit operator bool() const { return refusal.empty(); }
};

// A seat that lapsed by itself: an invitation nobody answered, or a participant
// whose device stayed away.
struct Lapse {
    enum class Why { Unanswered, DeviceLost } why = Why::Unanswered;
    store::Id uid = 0;
    std::vector<Recipient> self;       // the lapsed seat's devices
    std::vector<Recipient> others;     // the other participants still concerned
    std::vector<Recipient> abandoned;  // as in Outcome
    bool ended = false;
    CallView call;
};

class CallRegistry {
public:
    struct Settings {
        std::int64_t ringMs = 60'000;
        std::int64_t reconnectMs = 20'000;
        std::size_t members = 9;  // participants of one call, the initiator included
        std::size_t calls = 10'000;
        std::size_t callsPerUser = 3;  // calls in progress one user started
    };

    struct Start {
        std::string key;
        CallKind kind = CallKind::Voice;
        bool group = false;
        std::optional<store::Id> chatGroup;
        Party initiator;
        std::vector<Party> invitees;
    };

    explicit CallRegistry(Settings settings) : settings_(settings) {}

    // The key of the one-to-one call between two users, whoever called.
    static std::string pairKey(store::Id a, store::Id b);

    // A new call: the initiator is in it at once, the invitees ring until the
    // ring time is over. A one-to-one call replaces an earlier one between the
    // same two users; a group call's key (its tag) must be new.
    Outcome start(const Start& start, std::int64_t now);

    // An invitee answers on its device; its other devices stop ringing.
    Outcome accept(const std::string& key, const Party& asker);

    // The call as the asker sees it, when `may` allows the asker's request.
    Outcome check(const std::string& key, const Party& asker, May may);

    // Something that changes no seat (signalling, switches, muting): to `to`'s
    // device alone when given, which must be joined, else to the other participants.
    Outcome relay(const std::string& key, const Party& asker, May may, std::optional<store::Id> to = {});

    // The asker declines or leaves. A one-to-one call ends with it; a group call
    // ends when nobody is joined any more.
    Outcome leave(const std::string& key, const Party& asker, May may);

    // The initiator ends the call for everybody.
    Outcome end(const std::string& key, const Party& asker);

    // The initiator rings more users: `fresh` ones join the call's members,
    // others must be members who are not joined (an invitation again).
    Outcome invite(const std::string& key, const Party& asker, const std::vector<Party>& users, bool fresh,
                   std::int64_t now);

    // The device's last push connection dropped: its joined seats lapse unless it
    // is back within the reconnect time.
    void deviceLost(store::Id uid, const std::string& device, std::int64_t now);

    // Lapses every invitation past its ring time and every seat whose device
    // stayed away (`online` says whether it is back).
    std::vector<Lapse> expire(std::int64_t now, const std::function<bool(store::Id, const std::string&)>& online);

    std::size_t size() const;

private:
    using Calls = std::map<std::string, CallView>;

    // The asker's seat when `may` allows the request, else the refusal text.
    static const char* checkLocked(CallView& call, const Party& asker, May may, Seat*& seat);
    static std::vector<Recipient> othersLocked(const CallView& call, store::Id except);
    static Recipient recipientOf(const Seat& seat);
    // Ends a group call without a joined participant; returns its ringing invitees.
    bool endIfEmptyLocked(Calls::iterator it, std::vector<Recipient>& abandoned);

    Settings settings_;
    mutable std::mutex mutex_;
    Calls calls_;
};

}  // namespace lumo::api
