// Many members sending to one group at once: every other member gets each
// message live exactly once, in the order its sender sent them, and finds it
// in the offline list until acknowledged.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

#include "crypto/crypto.hpp"
#include "harness.hpp"
#include "store/sqlite_store.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

struct Member {
    std::int64_t uid = 0;
    std::string token;
};

// Members of one new group, with sessions made straight in the data directory.
std::vector<Member> seedGroup(const fs::path& dataDir, int count, std::int64_t& groupId) {
    lumo::crypto::initialize();
    lumo::store::SqliteStore store(dataDir / "lumo.db");
    std::vector<Member> out;
    std::vector<lumo::store::GroupMember> members;
    for (int i = 0; i < count; ++i) {
        // Starting at 1000 keeps the last part four digits wide: member 0 ends in 1000 and member
        // 29 in 1029, so no two telephones collide.
        auto uid = store.createUser({.telephone = "+861990000" + std::to_string(1000 + i),
                                     .name = "成员" + std::to_string(i),
                                     .passwordHash = "no-sign-in",
                                     .createTime = 1});
        if (!uid) throw std::runtime_error("seed: telephone taken");
        // The plain token stays with the test for its requests, while the store is given only the
        // hash.
        Member m{*uid, lumo::crypto::randomHex(32)};
        store.createSession(lumo::crypto::tokenHash(m.token), m.uid);
        // Only the first member gets type 1, matching the ownerId passed to createGroup below.
        members.push_back({.userId = m.uid, .type = i == 0 ? 1 : 0, .createTime = 1});
        out.push_back(m);
    }
    groupId = store.createGroup({.name = "大群", .ownerId = out[0].uid, .createTime = 1}, members);
    return out;
}

}  // namespace

TEST(Fanout, ConcurrentGroupSendsReachEveryOtherMemberOnceInEachSendersOrder) {
    // 20 senders with 50 messages each make 1000. A member who sends expects 950 of them, and the
    // ten who only listen expect all 1000.
    constexpr int kMembers = 30;
    constexpr int kSenders = 20;
    constexpr int kEach = 50;
    TempDir data;
    std::int64_t groupId = 0;
    auto members = seedGroup(data.path(), kMembers, groupId);
    // Each sender posts its 50 messages in one burst, so the rate limit is raised far out of the
    // way.
    ServerProcess server({"--limit", "sends-per-minute=1000000"}, data.path());

    // A PushClient owns an io_context, which can be neither copied nor moved, so the vector holds
    // pointers.
    std::vector<std::unique_ptr<PushClient>> clients;
    for (const auto& m : members) {
        clients.push_back(std::make_unique<PushClient>(server.port()));
        auto uid = std::to_string(m.uid);
        // Every member is bound before the first send, so each message has a live connection to go
        // to.
        ASSERT_EQ(clients.back()->bindAndWait(uid, m.token, "device-" + uid), "200");
    }

    // sender uid -> its message ids, in the order they were answered
    std::map<std::int64_t, std::vector<std::int64_t>> sent;
    std::vector<std::thread> senders;
    // Sized before the threads start, so each thread writes only to its own slot and no lock is
    // needed.
    std::vector<std::vector<std::int64_t>> answered(kSenders);
    std::vector<std::string> refusals(kSenders);
    // s is captured by value because the loop goes on changing it while the threads run.
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int k = 0; k < kEach; ++k) {
                // A sender waits for each answer before it posts again, which makes the order of
                // the answered ids its sending order.
                auto answer = call(server.port(), verb::post, "/message/group", members[s].token,
                                   {{"groupId", groupId}, {"content", std::to_string(s) + "." + std::to_string(k)}});
                if (answer.value("code", 0) != 200) {
                    refusals[s] = answer.dump();
                    return;
                }
                answered[s].push_back(answer["data"].get<std::int64_t>());
            }
        });
    // Joining comes before any ASSERT, because returning with a joinable thread would terminate
    // the process.
    for (auto& t : senders) t.join();
    for (int s = 0; s < kSenders; ++s) {
        ASSERT_EQ(refusals[s], "") << "sender " << s;
        sent[members[s].uid] = answered[s];
    }

    for (int i = 0; i < kMembers; ++i) {
        SCOPED_TRACE("member " + std::to_string(i));
        std::size_t expected = 0;
        for (const auto& [uid, ids] : sent)
            if (uid != members[i].uid) expected += ids.size();
        std::map<std::int64_t, std::vector<std::int64_t>> got;  // sender -> ids in arrival order
        std::size_t received = 0;
        // The loop stops at the expected count, so a duplicate takes the place of a missing
        // message and shows up in the id comparison below.
        while (received < expected) {
            auto m = clients[i]->nextMessage(std::chrono::seconds(30));
            ASSERT_TRUE(m) << "after " << received << " of " << expected;
            ASSERT_EQ(m->action(), "3");
            // For these messages extra holds the uid of the member who wrote it, which is the key
            // used in sent.
            got[std::stoll(m->extra())].push_back(m->id());
            ++received;
        }
        for (const auto& [uid, ids] : sent) {
            if (uid == members[i].uid) EXPECT_FALSE(got.count(uid)) << "its own device got its own message";
            else EXPECT_EQ(got[uid], ids) << "from " << uid;
        }

        // Every message waits in the offline list, once, until acknowledged.
        auto offline = call(server.port(), verb::get, "/message/lookup/offline", members[i].token);
        // A multiset keeps repeats, so an id listed twice counts 2 and fails.
        std::multiset<std::int64_t> waiting;
        for (const auto& r : offline["data"]) waiting.insert(r["id"].get<std::int64_t>());
        for (const auto& [uid, ids] : got)
            for (auto id : ids) EXPECT_EQ(waiting.count(id), 1U) << id;
        auto first = got.begin()->second.front();
        ASSERT_EQ(
            call(server.port(), verb::post, "/message/receive/" + std::to_string(first), members[i].token)["code"],
            200);
        auto after = call(server.port(), verb::get, "/message/lookup/offline", members[i].token);
        // Acknowledging one id must remove that one record and leave the rest.
        EXPECT_EQ(after["data"].size(), waiting.size() - 1);
    }
}
