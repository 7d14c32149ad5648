// The service started on a data directory from a build before schema versions:
// it serves that data; and a database it cannot take it names instead of starting.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/wait.h>

#include "harness.hpp"
#include "store/sqlite.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

void writeDatabase(const fs::path& dataDir, const std::string& sql) {
    lumo::store::Database db(dataDir / "lumo.db");
    db.exec(sql);
}

std::string fixture(const std::string& name) {
    std::ifstream in(fs::path(LUMO_SERVER_FIXTURES) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> contents(const json& records) {
    std::set<std::string> out;
    for (const auto& r : records) out.insert(r["content"].get<std::string>());
    return out;
}

}  // namespace

TEST(Upgrade, ServiceServesTheDataOfAnUnversionedDatabase) {
    TempDir data;
    writeDatabase(data.path(), fixture("unversioned.sql"));
    ServerProcess server({}, data.path());
    auto port = server.port();

    auto li = login(port, "13800000002");
    EXPECT_EQ(li.user["motto"], "迁移");
    // What 张三 sent before the upgrade still waits in 李四's offline list.
    auto offline = call(port, verb::get, "/message/lookup/offline", li.token);
    ASSERT_EQ(offline["code"], 200) << offline;
    auto waiting = contents(offline["data"]);
    for (const auto* text : {"迁移前的消息", "second", "群里的消息"}) EXPECT_TRUE(waiting.count(text)) << text;

    auto history = call(port, verb::get, "/message/lookup/p2p?id=1", li.token);
    ASSERT_EQ(history["code"], 200) << history;
    int revoked = 0;
    for (const auto& m : history["data"]) revoked += m["revoked"].get<int>();
    EXPECT_EQ(revoked, 1);
    EXPECT_TRUE(contents(history["data"]).count("迁移前的消息"));

    auto zhang = login(port, "13800000001");
    // A repeat of a send made before the upgrade gets its first answer.
    auto repeat =
        call(port, verb::post, "/message", zhang.token,
             {{"uid", 2}, {"content", "迁移前的消息"}, {"format", 0}, {"title", "{}"}, {"uuid", "fixture-1"}});
    ASSERT_EQ(repeat["code"], 200) << repeat;
    auto firstId = repeat["data"].get<std::int64_t>();
    for (const auto& m : offline["data"])
        if (m["content"] == "迁移前的消息") EXPECT_EQ(m["id"].get<std::int64_t>(), firstId);
    // A new send gets an id above every id handed out before.
    auto fresh = call(port, verb::post, "/message", zhang.token,
                      {{"uid", 2}, {"content", "after"}, {"format", 0}, {"title", "{}"}});
    ASSERT_EQ(fresh["code"], 200) << fresh;
    for (const auto& m : offline["data"]) EXPECT_GT(fresh["data"].get<std::int64_t>(), m["id"].get<std::int64_t>());
}

TEST(Upgrade, ServiceRefusesADatabaseNewerThanItselfAndSaysWhy) {
    TempDir data;
    writeDatabase(data.path(), "PRAGMA user_version = 999");
    std::string command =
        "timeout 30 '" LUMO_SERVER_BINARY "' --listen 127.0.0.1:0 --data '" + data.path().string() + "' 2>&1";
    auto* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (auto n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    auto status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(output.find("listening"), std::string::npos) << output;
    EXPECT_NE(output.find("lumo.db"), std::string::npos) << output;
    EXPECT_NE(output.find("schema version 999"), std::string::npos) << output;
}
