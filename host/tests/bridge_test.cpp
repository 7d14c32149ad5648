/*
 * Drives the app through a test host: most tests send a command as a page would and compare the
 * JSON reply, while others register a command, broadcast from the host or build the page script.
 * Commands run against a fake platform that records deliveries, opened URLs, notifications and the
 * exit code, so a test can check both the answer and the effect. The test thread plays the window
 * thread, so work queued from other threads arrives once the test pumps the loop with runUntil.
 * Each test, and each case of the later-reply test, builds its own host, so nothing recorded
 * carries over.
 */
#include <atomic>
#include <thread>

#include "test_support.hpp"

namespace lumo {
namespace {

using testing::HostFixture;

TEST(Bridge, GetAppVersionIsExactlyTheVersionText) {
    HostFixture host;
    // Compares the whole reply, so the version has to be a bare string in value and no extra key
    // may appear.
    EXPECT_EQ(host.invoke("main", "get_app_version"), (Json{{"ok", true}, {"value", "3.2.0"}}));
}

TEST(Bridge, UnknownCommandsAreRejectedWithText) {
    HostFixture host;
    // Near misses count as unknown too: a camel-case spelling of a real command, a made-up name
    // with a bar, and the empty name, whose error is the prefix alone.
    for (const char* name : {"no_such_command", "getAppVersion", "window|explode", ""}) {
        EXPECT_EQ(host.invoke("main", name), (Json{{"ok", false}, {"error", std::string("未知命令：") + name}}))
            << name;
    }
}

TEST(Bridge, HandlerFailuresBecomePlainTextRejections) {
    HostFixture host;
    // The rejection text must arrive unchanged, with no prefix added by the bridge.
    host.app->commands().add("fails", CommandKind::Sync,
                             [](const Call&) -> Json { throw Rejection("检查更新失败：network down"); });
    EXPECT_EQ(host.invoke("main", "fails"), (Json{{"ok", false}, {"error", "检查更新失败：network down"}}));
}

// A synchronous command may answer after it returned, exactly once; a failure answers at once and
// drops the later answer.
TEST(Bridge, ACommandThatAnswersLaterIsAnsweredOnceWhenItDoes) {
    struct Case {
        const char* name;
        bool throws;
        std::vector<Json> replies;
    };
    for (const auto& c : {Case{"answers", false, {Json{{"ok", true}, {"value", 7}}}},
                          Case{"throws after taking the reply", true, {Json{{"ok", false}, {"error", "稍后失败"}}}}}) {
        HostFixture host;
        std::optional<LaterReply> pending;
        // Once later() is taken the return value is not sent, so "ignored" must not show up among
        // the replies.
        host.app->commands().add("later", CommandKind::Sync, [&](const Call& call) -> Json {
            pending = call.later();
            if (c.throws) throw Rejection("稍后失败");
            return "ignored";
        });
        std::vector<Json> replies;
        host.fake.sendFromPage("main", Json{{"nonce", host.nonce()}, {"cmd", "later"}, {"args", Json::object()}}.dump(),
                               [&](std::string r) { replies.push_back(Json::parse(r)); });
        // At this point the throwing case has its one failure reply, while the other case is still
        // waiting.
        EXPECT_EQ(replies.size(), c.throws ? 1u : 0u) << c.name;
        ASSERT_TRUE(pending.has_value());
        // In the first case resolve(7) gives the reply and the reject after it is dropped. In the
        // throwing case both are dropped, because the failure already used up the one answer.
        pending->resolve(7);
        pending->reject("又一次");
        EXPECT_EQ(replies, c.replies) << c.name;
    }
}

TEST(Bridge, MessagesWithoutTheNonceOrNotJsonAreIgnored) {
    HostFixture host;
    // A wrong nonce, no nonce at all, and a body that does not parse.
    for (const std::string body : {std::string(R"({"nonce":"forged","cmd":"get_app_version","args":{}})"),
                                   std::string(R"({"cmd":"get_app_version","args":{}})"), std::string("not json")}) {
        bool answered = false;
        host.fake.sendFromPage("main", body, [&](std::string) { answered = true; });
        // The condition is never true, so the loop is pumped for the full 50 ms and a late answer
        // would still be caught.
        host.fake.runUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(answered) << body;
    }
}

TEST(Bridge, AsyncCommandRunsOffTheWindowThreadAndAnswersOnIt) {
    HostFixture host;
    // Written on the command's thread and read on the test thread, hence atomic.
    std::atomic<std::thread::id> ranOn;
    host.app->commands().add("slow_echo", CommandKind::Async, [&](const Call& call) -> Json {
        ranOn = std::this_thread::get_id();
        call.channel("on_event").send({{"step", 1}});
        // The page sends fileName and the handler asks for file_name, so this also covers the
        // mapping between the two spellings.
        return {{"echo", call.arg<std::string>("file_name")}};
    });

    std::optional<std::string> reply;
    std::thread::id answeredOn;
    host.fake.sendFromPage("main",
                           Json{{"nonce", host.nonce()},
                                {"cmd", "slow_echo"},
                                {"args", {{"fileName", "x.exe"}, {"onEvent", {{"__channel", 3}}}}}}
                               .dump(),
                           [&](std::string r) {
                               // Plain variables are enough here because the reply is expected on
                               // the thread that pumps the loop, which the answeredOn check below
                               // confirms.
                               reply = std::move(r);
                               answeredOn = std::this_thread::get_id();
                           });
    ASSERT_TRUE(host.fake.runUntil([&] { return reply.has_value(); }));

    EXPECT_EQ(Json::parse(*reply), (Json{{"ok", true}, {"value", {{"echo", "x.exe"}}}}));
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    // The channel message is a delivery of its own, apart from the reply. Its id 3 is the number
    // the page passed under __channel.
    ASSERT_EQ(host.fake.deliveries.size(), 1u);
    EXPECT_EQ(host.fake.deliveries[0].label, "main");
    EXPECT_EQ(host.fake.deliveries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(Json::parse(host.fake.deliveries[0].json),
              (Json{{"kind", "channel"}, {"id", 3}, {"payload", {{"step", 1}}}}));
}

TEST(Bridge, EmitReachesEveryWindowIncludingTheSender) {
    HostFixture host;
    host.resolved("main", "window|create", {{"options", {{"label", "main_login"}, {"url", "/login"}}}});
    // Drops whatever creating the window delivered, so the loop below sees the emitted event
    // alone.
    host.fake.deliveries.clear();
    host.resolved("main_login", "event|emit", {{"event", "win-create"}, {"payload", {{"label", "main"}}}});

    std::vector<std::string> reached;
    for (const auto& d : host.fake.deliveries) {
        EXPECT_EQ(Json::parse(d.json),
                  (Json{{"kind", "event"}, {"event", "win-create"}, {"payload", {{"label", "main"}}}}));
        reached.push_back(d.label);
    }
    EXPECT_EQ(reached, (std::vector<std::string>{"main", "main_login"}));
}

TEST(Bridge, HostBroadcastFromAnotherThreadIsDeliveredOnTheWindowThread) {
    HostFixture host;
    // The join comes before the loop is pumped, so a broadcast that waited for its delivery would
    // hang here.
    std::thread([&] { host.app->bridge().broadcast("notification-setting", false); }).join();
    ASSERT_TRUE(host.fake.runUntil([&] { return !host.fake.deliveries.empty(); }));
    EXPECT_EQ(host.fake.deliveries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(Json::parse(host.fake.deliveries[0].json)["payload"], false);
}

TEST(Bridge, PageScriptCarriesTheLabelAsAJsonString) {
    HostFixture host;
    // The quotes in this label would end a string literal if it were pasted in raw. Escaped, it
    // stays one JSON string.
    const std::string script = host.app->bridge().pageScript("x\"); alert(1); (\"");
    EXPECT_NE(script.find(R"("x\"); alert(1); (\"")"), std::string::npos);
    EXPECT_NE(script.find(host.fake.pageTransport()), std::string::npos);
}

TEST(Opener, OnlyOpensWebMailPhoneAndFileUrls) {
    HostFixture host;
    for (const char* url : {"https://example.com/a", "http://127.0.0.1:8610/", "mailto:a@b.c", "tel:10086",
                            "file:///home/u/Downloads/zuno-updates/x.deb"}) {
        host.resolved("main", "opener|open", {{"url", url}});
    }
    for (const char* url : {"javascript:alert(1)", "lumo://app/index.html", "smb://host/share", "https://", ""}) {
        // The default of true makes a reply without an ok key fail the check as well.
        EXPECT_EQ(host.invoke("main", "opener|open", {{"url", url}}).value("ok", true), false) << url;
    }
    // The exact list also shows that none of the refused URLs reached the platform.
    EXPECT_EQ(host.fake.opened,
              (std::vector<std::string>{"https://example.com/a", "http://127.0.0.1:8610/", "mailto:a@b.c", "tel:10086",
                                        "file:///home/u/Downloads/zuno-updates/x.deb"}));
}

TEST(Notifications, PermissionFollowsTheNotificationService) {
    HostFixture host;
    EXPECT_EQ(host.resolved("main", "notification|permission"), "granted");
    host.resolved("main", "notification|notify", {{"title", "Lumo IM+"}, {"body", "桌面消息通知已开启"}});
    // Switched off after a successful notification, so the next permission query has to ask the
    // service again and not reuse "granted".
    host.fake.notificationsOn = false;
    EXPECT_EQ(host.resolved("main", "notification|permission"), "denied");
    const Json failed = host.invoke("main", "notification|notify", {{"title", "t"}});
    EXPECT_EQ(failed.value("error", ""), "通知发送失败：通知服务不可用");
    // Still the one from before: the failed call recorded nothing.
    EXPECT_EQ(host.fake.notifications.size(), 1u);
}

TEST(Process, ExitEndsTheLoopWithTheGivenCode) {
    HostFixture host;
    host.resolved("main", "process|exit", {{"code", 3}});
    EXPECT_EQ(host.fake.exitCode, 3);
    // The exit was asked for before the loop started, and run() still has to return that code.
    EXPECT_EQ(host.fake.run(), 3);
}

}  // namespace
}  // namespace lumo
