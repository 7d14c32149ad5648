// The service killed outright while messages stream in: every acknowledged
// message is there afterwards, and none twice.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

// Sends from 张三 to 李四 over five rounds on one data folder, killing the service in each, then
// checks 李四's offline list against the ids and texts that were acknowledged.
TEST(Durability, AcknowledgedSendsSurviveSigkill) {
    TempDir data;
    // The stream is faster than a person may send.
    const std::vector<std::string> args = {"--demo", "--limit", "sends-per-minute=1000000"};
    std::optional<ServerProcess> server;
    server.emplace(args, data.path());
    auto zhang = login(server->port(), "13800000001");
    auto li = login(server->port(), "13800000002");

    std::map<std::int64_t, std::string> acknowledged;  // service id -> content
    // Runs on across the rounds, so no two sends share a text and a text found twice means a
    // message stored twice.
    int sent = 0;
    constexpr int kKills = 5;
    for (int round = 0; round < kKills; ++round) {
        auto port = server->port();
        std::atomic<int> acks{0};
        std::atomic<bool> stopped{false};
        std::mutex mutex;
        std::thread sender([&] {
            // Sends until the service goes away under it.
            for (;;) {
                auto content = "durable " + std::to_string(sent++);
                json answer;
                try {
                    answer = call(port, verb::post, "/message", zhang.token,
                                  {{"uid", 2}, {"content", content}, {"format", 0}, {"title", "{}"}});
                } catch (const std::exception&) {
                    stopped = true;
                    return;
                }
                if (answer.value("code", 0) != 200) {
                    stopped = true;
                    return;
                }
                std::lock_guard lock(mutex);
                acknowledged[answer["data"].get<std::int64_t>()] = content;
                ++acks;
            }
        });
        while (acks < 20 && !stopped) std::this_thread::yield();
        // The kill must come before the join: the sender leaves its loop only when a call throws
        // or is refused.
        server->kill();
        sender.join();
        // Checked after the join, since a failed ASSERT returns from the test and destroying a
        // joinable thread ends the process.
        ASSERT_GE(acks.load(), 20) << "the stream stopped before the kill in round " << round;
        // Starts again on the same folder. The port may change, so each round reads it anew.
        server.emplace(args, data.path());
    }

    std::map<std::int64_t, int> seen;
    std::map<std::string, int> contents;
    auto offline = call(server->port(), verb::get, "/message/lookup/offline", li.token);
    ASSERT_EQ(offline["code"], 200) << offline;
    for (const auto& m : offline["data"]) {
        if (m["action"] != "0") continue;
        ++seen[m["id"].get<std::int64_t>()];
        ++contents[m["content"].get<std::string>()];
    }
    std::cout << "[figure] sends: " << sent << " attempted, " << acknowledged.size() << " acknowledged over " << kKills
              << " kills" << std::endl;
    ASSERT_GE(acknowledged.size(), static_cast<std::size_t>(kKills * 20));
    for (const auto& [id, content] : acknowledged) {
        // A lost message has no entry, so operator[] gives 0 and the check fails just as it does
        // for a duplicate.
        EXPECT_EQ(seen[id], 1) << id;
        EXPECT_EQ(contents[content], 1) << content;
    }
    // Covers sends cut off before their answer too: they may be missing, but not stored twice.
    for (const auto& [content, n] : contents) EXPECT_EQ(n, 1) << content;
}
