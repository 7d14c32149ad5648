// The call registry: who is rung on which devices, who may do what from which
// seat and device, and when invitations and absent participants lapse.

#include <gtest/gtest.h>

#include "api/call_registry.hpp"

using namespace lumo::api;
using lumo::store::Id;

namespace {

// Times are plain millisecond counts handed to the registry as the current time, so a test can
// step to the exact moment of a lapse without waiting.
constexpr std::int64_t kRing = 60'000;
constexpr std::int64_t kReconnect = 20'000;

// The fields are uid, display name and device. The device matters as much as the uid, since a seat
// is tied to the device that started or answered.
const Party A{1, "甲", "a1"};
const Party B{2, "乙", "b1"};
const Party B2{2, "乙", "b2"};  // the same user on another device
const Party C{3, "丙", "c1"};
const Party D{4, "丁", "d1"};
const Party E{5, "戊", "e1"};  // takes part in nothing

// Takes its argument by value, so the shared constants stay unchanged.
Party on(Party p, std::string device) {
    p.device = std::move(device);
    return p;
}

// The limits are kept small so that a few parties are enough to reach them.
CallRegistry makeRegistry() {
    return CallRegistry({.ringMs = kRing, .reconnectMs = kReconnect, .members = 4, .calls = 3, .callsPerUser = 2});
}

// expire() asks such a function whether a user's device is connected again. With kNever a lost
// device stays lost, and with kAlways it counts as back.
const auto kNever = [](Id, const std::string&) { return false; };
const auto kAlways = [](Id, const std::string&) { return true; };

// A group call "t" by A: B answered on b1, C still rings, D declined.
void groupWithEverySeat(CallRegistry& r) {
    // The helper returns void because gtest's ASSERT macros leave the function with a plain
    // return.
    ASSERT_TRUE(r.start({.key = "t", .group = true, .initiator = A, .invitees = {B, C, D}}, 0));
    ASSERT_TRUE(r.accept("t", B));
    ASSERT_TRUE(r.leave("t", D, May::Invitee));
}

}  // namespace

TEST(CallRegistry, OneToOneRingsEveryDeviceThenOnlyTheOneThatAnswered) {
    auto r = makeRegistry();
    auto key = CallRegistry::pairKey(A.uid, B.uid);
    // The key does not depend on who calls whom, so both sides find the same call.
    EXPECT_EQ(key, CallRegistry::pairKey(B.uid, A.uid));
    auto started = r.start({.key = key, .initiator = A, .invitees = {B}}, 0);
    ASSERT_TRUE(started) << started.refusal;
    // A Recipient with only a uid means all devices of that user. With device it means that one,
    // and with exceptDevice all but that one.
    EXPECT_EQ(started.invited, (std::vector<Recipient>{{.uid = 2}}));

    auto accepted = r.accept(key, B);
    ASSERT_TRUE(accepted) << accepted.refusal;
    // From the answer on both seats are bound to a device: the caller is addressed on a1, and the
    // callee's remaining devices are told through elsewhere to stop ringing.
    EXPECT_EQ(accepted.others, (std::vector<Recipient>{{.uid = 1, .device = "a1"}}));
    EXPECT_EQ(accepted.elsewhere, (std::vector<Recipient>{{.uid = 2, .exceptDevice = "b1"}}));
    EXPECT_FALSE(r.accept(key, B2)) << "answered twice";

    // Naming a target narrows the relay to that user's bound device. The refusals below vary only
    // the asker: wrong device on either side, then no seat at all.
    auto offer = r.relay(key, A, May::Joined, B.uid);
    ASSERT_TRUE(offer) << offer.refusal;
    EXPECT_EQ(offer.others, (std::vector<Recipient>{{.uid = 2, .device = "b1"}}));
    EXPECT_FALSE(r.relay(key, B2, May::Joined, A.uid)) << "signalling from the device that did not answer";
    EXPECT_FALSE(r.relay(key, on(A, "a2"), May::Joined, B.uid)) << "signalling from another device of the caller";
    EXPECT_FALSE(r.relay(key, E, May::Joined, B.uid)) << "signalling from a stranger";

    auto hungUp = r.leave(key, B, May::Joined);
    ASSERT_TRUE(hungUp) << hungUp.refusal;
    // A one-to-one call cannot go on with a single side, so one leave ends it and frees its place
    // in the registry.
    EXPECT_TRUE(hungUp.ended);
    EXPECT_EQ(hungUp.others, (std::vector<Recipient>{{.uid = 1, .device = "a1"}}));
    EXPECT_EQ(r.size(), 0u);
    EXPECT_FALSE(r.relay(key, A, May::Joined, B.uid)) << "signalling after the call ended";
}

TEST(CallRegistry, DecliningWhileRingingStopsTheOtherDevicesAndEndsAOneToOneCall) {
    // While the phone rings both permissions allow a decline. They part once the callee has
    // joined, as the table in the next test shows: Invitee still lets a joined member leave,
    // Ringing does not.
    for (auto may : {May::Invitee, May::Ringing}) {
        auto r = makeRegistry();
        auto key = CallRegistry::pairKey(A.uid, B.uid);
        ASSERT_TRUE(r.start({.key = key, .initiator = A, .invitees = {B}}, 0));
        // No device has answered, so any of them may decline for the user. Here b2 does, and b1 is
        // told to stop.
        auto declined = r.leave(key, B2, may);
        ASSERT_TRUE(declined) << declined.refusal;
        EXPECT_EQ(declined.others, (std::vector<Recipient>{{.uid = 1, .device = "a1"}}));
        EXPECT_EQ(declined.elsewhere, (std::vector<Recipient>{{.uid = 2, .exceptDevice = "b2"}}));
        EXPECT_TRUE(declined.ended);
        EXPECT_EQ(r.size(), 0u);
    }
}

// The seats are: A joined on a1, B joined on b1, C ringing, D declined, E none. A relay without a
// target goes to joined devices and ringing users except the asker, so B's camera switch reaches
// a1 and all devices of user 3, but not D.
TEST(CallRegistry, WhoMayDoWhatInAGroupCall) {
    enum class Ask { Accept, Relay, RelayTo, Leave, End, InviteAgain };
    struct Case {
        const char* name;
        Party asker;
        Ask ask;
        May may = May::InCall;
        Id to = 0;
        bool allowed;
        std::vector<Recipient> others = {};
    } cases[] = {
        {"a ringing invitee answers",
         C,
         Ask::Accept,
         May::Ringing,
         0,
         true,
         {{.uid = 1, .device = "a1"}, {.uid = 2, .device = "b1"}}},
        {"a joined member answers again", B, Ask::Accept, May::Ringing, 0, false},
        {"a member who declined answers", D, Ask::Accept, May::Ringing, 0, false},
        {"a stranger answers", E, Ask::Accept, May::Ringing, 0, false},
        {"a joined member signals a joined one", B, Ask::RelayTo, May::Joined, 1, true, {{.uid = 1, .device = "a1"}}},
        {"a joined member signals a ringing one", B, Ask::RelayTo, May::Joined, 3, false},
        {"a joined member signals one who declined", B, Ask::RelayTo, May::Joined, 4, false},
        {"a joined member signals from another device", B2, Ask::RelayTo, May::Joined, 1, false},
        {"a ringing invitee signals", C, Ask::RelayTo, May::Joined, 1, false},
        {"a stranger signals", E, Ask::RelayTo, May::Joined, 1, false},
        {"a member switches its camera: everyone present hears",
         B,
         Ask::Relay,
         May::InCall,
         0,
         true,
         {{.uid = 1, .device = "a1"}, {.uid = 3}}},
        {"one who declined switches its camera", D, Ask::Relay, May::InCall, 0, false},
        {"the initiator mutes everybody",
         A,
         Ask::Relay,
         May::Initiator,
         0,
         true,
         {{.uid = 2, .device = "b1"}, {.uid = 3}}},
        {"a member mutes everybody", B, Ask::Relay, May::Initiator, 0, false},
        {"the initiator declines its own call", A, Ask::Leave, May::Invitee, 0, false},
        {"a joined member gives up before media",
         B,
         Ask::Leave,
         May::Invitee,
         0,
         true,
         {{.uid = 1, .device = "a1"}, {.uid = 3}}},
        {"a joined member answers busy", B, Ask::Leave, May::Ringing, 0, false},
        {"a stranger quits", E, Ask::Leave, May::InCall, 0, false},
        {"the initiator finishes", A, Ask::End, May::Initiator, 0, true, {{.uid = 2, .device = "b1"}, {.uid = 3}}},
        {"a member finishes", B, Ask::End, May::Initiator, 0, false},
        {"the initiator rings one who declined again",
         A,
         Ask::InviteAgain,
         May::Initiator,
         4,
         true,
         {{.uid = 2, .device = "b1"}, {.uid = 3}}},
        {"the initiator rings a joined member again", A, Ask::InviteAgain, May::Initiator, 2, false},
        {"a member rings one who declined again", B, Ask::InviteAgain, May::Initiator, 4, false},
    };
    // Each case gets its own registry, because an allowed action changes the seats and would spoil
    // the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = makeRegistry();
        groupWithEverySeat(r);
        Outcome o;
        // Only relay and leave are given the May value. accept, end and invite take none, so in
        // their rows that column is merely descriptive.
        switch (c.ask) {
            case Ask::Accept: o = r.accept("t", c.asker); break;
            case Ask::Relay: o = r.relay("t", c.asker, c.may); break;
            case Ask::RelayTo: o = r.relay("t", c.asker, c.may, c.to); break;
            case Ask::Leave: o = r.leave("t", c.asker, c.may); break;
            case Ask::End: o = r.end("t", c.asker); break;
            // The false flag means ringing an existing seat again. With true the call adds new
            // members, and a user who already has a seat is refused.
            case Ask::InviteAgain: o = r.invite("t", c.asker, {{.uid = c.to}}, false, 2); break;
        }
        // The cast is needed because EXPECT_EQ compares two values and does not test its argument
        // as a condition the way EXPECT_TRUE does.
        EXPECT_EQ(static_cast<bool>(o), c.allowed) << o.refusal;
        if (c.allowed) EXPECT_EQ(o.others, c.others);
        else EXPECT_FALSE(o.refusal.empty());
    }
}

TEST(CallRegistry, UnansweredInvitationsLapseAtTheirRingTimeAndMayRingAgain) {
    auto r = makeRegistry();
    ASSERT_TRUE(r.start({.key = "t", .group = true, .initiator = A, .invitees = {B, C}}, 0));
    ASSERT_TRUE(r.accept("t", B));
    // The limit is inclusive: nothing lapses at 59,999 and the invitation does at 60,000.
    EXPECT_TRUE(r.expire(kRing - 1, kNever).empty());

    auto lapses = r.expire(kRing, kNever);
    ASSERT_EQ(lapses.size(), 1u);
    EXPECT_EQ(lapses[0].why, Lapse::Why::Unanswered);
    EXPECT_EQ(lapses[0].uid, C.uid);
    // The lapsed user had no bound device, so self covers all of them, while others lists the
    // joined devices.
    EXPECT_EQ(lapses[0].self, (std::vector<Recipient>{{.uid = 3}}));
    EXPECT_EQ(lapses[0].others, (std::vector<Recipient>{{.uid = 1, .device = "a1"}, {.uid = 2, .device = "b1"}}));
    EXPECT_FALSE(lapses[0].ended);
    EXPECT_FALSE(r.accept("t", C)) << "answering a lapsed invitation";

    // Only the uid is given. The name checked below comes from the seat, which outlives the lapse.
    auto again = r.invite("t", A, {{.uid = C.uid}}, false, 70'000);
    ASSERT_TRUE(again) << again.refusal;
    EXPECT_EQ(again.invited, (std::vector<Recipient>{{.uid = 3}}));
    EXPECT_EQ(again.call.seat(C.uid)->name, "丙");
    // The ring time counts from the new invitation, not from the start of the call: 70,000 +
    // 60,000 makes it due at 130,000.
    EXPECT_TRUE(r.expire(70'000 + kRing - 1, kNever).empty());
    EXPECT_EQ(r.expire(70'000 + kRing, kNever).size(), 1u);
}

TEST(CallRegistry, AnUnansweredOneToOneCallIsForgottenAtItsRingTime) {
    auto r = makeRegistry();
    auto key = CallRegistry::pairKey(A.uid, B.uid);
    ASSERT_TRUE(r.start({.key = key, .initiator = A, .invitees = {B}}, 0));
    auto lapses = r.expire(kRing, kNever);
    ASSERT_EQ(lapses.size(), 1u);
    EXPECT_EQ(lapses[0].self, (std::vector<Recipient>{{.uid = 2}}));
    // With the only callee gone the caller is alone, so the call ends, unlike the group above
    // where two were still joined.
    EXPECT_TRUE(lapses[0].ended);
    EXPECT_EQ(r.size(), 0u);
}

TEST(CallRegistry, AGroupCallEndsWhenNobodyIsJoinedAndItsRingingInviteesAreTold) {
    auto r = makeRegistry();
    ASSERT_TRUE(r.start({.key = "t", .group = true, .initiator = A, .invitees = {B, C}}, 0));
    ASSERT_TRUE(r.accept("t", B));
    auto initiatorLeft = r.leave("t", A, May::InCall);
    ASSERT_TRUE(initiatorLeft);
    EXPECT_FALSE(initiatorLeft.ended) << "B is still in the call";
    EXPECT_TRUE(r.relay("t", B, May::InCall)) << "the call goes on without its initiator";

    auto lastLeft = r.leave("t", B, May::InCall);
    ASSERT_TRUE(lastLeft);
    EXPECT_TRUE(lastLeft.ended);
    // C was still ringing. A ringing seat does not keep a group call alive, so its user is
    // reported as abandoned and can be told to stop ringing.
    EXPECT_EQ(lastLeft.abandoned, (std::vector<Recipient>{{.uid = 3}}));
    EXPECT_EQ(r.size(), 0u);
}

TEST(CallRegistry, AParticipantWhoseDeviceStaysAwayLapsesAfterTheReconnectTime) {
    auto r = makeRegistry();
    auto key = CallRegistry::pairKey(A.uid, B.uid);
    ASSERT_TRUE(r.start({.key = key, .initiator = A, .invitees = {B}}, 0));
    r.deviceLost(B.uid, "b1", 5'000);  // ringing: every device rings, none is lost
    ASSERT_TRUE(r.accept(key, B));
    r.deviceLost(B.uid, "b2", 7'000);  // not the device in the call
    r.deviceLost(B.uid, "b1", 10'000);
    // Only the loss at 10,000 may count. Had either earlier report been recorded, it would have
    // been due at 25,000 or 27,000 and would show up here at 29,999.
    EXPECT_TRUE(r.expire(10'000 + kReconnect - 1, kNever).empty());
    EXPECT_TRUE(r.expire(10'000 + kReconnect, kAlways).empty()) << "the device came back";
    // At 50,000 the device is reported absent again, yet nothing lapses: the return erased the
    // loss instead of postponing it, and a new deviceLost() is needed to start the clock.
    EXPECT_TRUE(r.expire(10'000 + 2 * kReconnect, kNever).empty()) << "coming back cleared the loss";

    r.deviceLost(B.uid, "b1", 50'000);
    auto lapses = r.expire(50'000 + kReconnect, kNever);
    ASSERT_EQ(lapses.size(), 1u);
    // The ring time has long passed by 70,000, but B answered, so the reason must be the lost
    // device.
    EXPECT_EQ(lapses[0].why, Lapse::Why::DeviceLost);
    EXPECT_EQ(lapses[0].uid, B.uid);
    EXPECT_EQ(lapses[0].others, (std::vector<Recipient>{{.uid = 1, .device = "a1"}}));
    EXPECT_TRUE(lapses[0].ended);
    EXPECT_EQ(r.size(), 0u);
}

TEST(CallRegistry, AddingMembersRingsOnlyTheNewOnesAndCountsEverySeatAgainstTheLimit) {
    auto r = makeRegistry();  // four participants at most
    ASSERT_TRUE(r.start({.key = "t", .group = true, .initiator = A, .invitees = {B}}, 0));
    ASSERT_TRUE(r.accept("t", B));
    // None of these refused invitations may leave a seat behind, or the counts further down would
    // be off.
    EXPECT_FALSE(r.invite("t", A, {B}, true, 2)) << "a member added again";
    EXPECT_FALSE(r.invite("t", A, {C, C}, true, 2)) << "one user twice";
    EXPECT_FALSE(r.invite("t", B, {C}, true, 2)) << "added by a member";

    auto added = r.invite("t", A, {C}, true, 2);
    ASSERT_TRUE(added) << added.refusal;
    EXPECT_EQ(added.invited, (std::vector<Recipient>{{.uid = 3}}));
    // Members already present hear about the newcomer, who appears only in invited.
    EXPECT_EQ(added.others, (std::vector<Recipient>{{.uid = 2, .device = "b1"}}));

    ASSERT_TRUE(r.leave("t", C, May::Invitee));
    // A, B and C hold three seats, and two more would make five against a limit of four. If
    // declining freed C's seat, this would fit, so the refusal proves that it does not.
    EXPECT_FALSE(r.invite("t", A, {D, E}, true, 3)) << "C declined but keeps a place";
    EXPECT_TRUE(r.invite("t", A, {D}, true, 3));
}

TEST(CallRegistry, StartingIsBounded) {
    auto r = makeRegistry();  // 4 participants, 3 calls, 2 started by one user
    // The initiator counts too: A and four invitees are five participants.
    EXPECT_FALSE(r.start({.key = "big", .group = true, .initiator = A, .invitees = {B, C, D, E}}, 0));
    ASSERT_TRUE(r.start({.key = "g1", .group = true, .initiator = A, .invitees = {B}}, 0));
    EXPECT_FALSE(r.start({.key = "g1", .group = true, .initiator = C, .invitees = {D}}, 0)) << "a tag in use";

    auto key = CallRegistry::pairKey(A.uid, C.uid);
    ASSERT_TRUE(r.start({.key = key, .initiator = A, .invitees = {C}}, 0));
    // Only two of the three places are taken, so it is the limit per user that refuses this one.
    EXPECT_FALSE(r.start({.key = "g2", .group = true, .initiator = A, .invitees = {D}}, 0)) << "A's third call";
    // Calling the same peer again takes the old call's place.
    auto again = r.start({.key = key, .initiator = A, .invitees = {C}}, 1);
    ASSERT_TRUE(again) << again.refusal;
    // The size stays at two because the old call was replaced. The repeat is therefore allowed
    // even though A is already at the limit of two.
    EXPECT_EQ(r.size(), 2u);

    ASSERT_TRUE(r.start({.key = "g3", .group = true, .initiator = D, .invitees = {E}}, 0));
    // E has started no call so far, so only the overall limit of three can be the reason.
    EXPECT_FALSE(r.start({.key = "g4", .group = true, .initiator = E, .invitees = {D}}, 0)) << "the service is full";
}
