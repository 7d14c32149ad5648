/*
 * Checks official accounts over HTTP and push: searching and following them, articles sent to
 * followers, and user messages passed on to an account's webhook. A user's call goes to the
 * service, which posts it to the webhook address and hands the answer back. For outside webhooks a
 * stub in the test process plays that endpoint on its own thread and records what reached it, so
 * tests can compare both ends. A user has to follow an account before its webhook can be called,
 * which is why tests that create an account subscribe to it first.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <mutex>
#include <thread>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// Demo: every user follows 1 "Lumo 资讯" and 2 "Lumo 客服", whose webhooks are the demo's.
constexpr const char* kAdmin = "micro-admin";

// An account's endpoint on loopback: records what reached it and answers after `delay`.
class WebhookStub {
public:
    // Port 0 lets the system pick a free port. The socket listens before the thread starts, so
    // url() is valid and connections are queued as soon as the constructor returns.
    explicit WebhookStub(std::chrono::milliseconds delay = {}) : delay_(delay) {
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        thread_ = std::thread([this] { serve(); });
    }
    // The thread blocks in accept(), so setting the flag alone would leave join() waiting. One
    // connection wakes it, and it then sees the flag and returns. A request still being answered
    // delays this by up to delay_.
    ~WebhookStub() {
        stopping_ = true;
        beast::error_code ec;
        asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/hook";
    }
    // Every request as received: start line, headers and body.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            asio::ip::tcp::socket socket(io_);
            beast::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec || stopping_) return;
            beast::flat_buffer buffer;
            beast::http::request<beast::http::string_body> request;
            beast::http::read(socket, buffer, request, ec);
            if (ec) continue;
            {
                // Recorded before the delay and the answer, so a call the service gives up on
                // still counts as having arrived. The lock pairs with the one in requests(), which
                // runs on the test's thread.
                std::lock_guard lock(mutex_);
                std::ostringstream text;
                text << request;
                requests_.push_back(text.str());
            }
            std::this_thread::sleep_for(delay_);
            auto asked = json::parse(request.body(), nullptr, false);
            beast::http::response<beast::http::string_body> answer{beast::http::status::ok, request.version()};
            answer.set(beast::http::field::content_type, "application/json");
            answer.body() =
                json{{"code", 200}, {"data", {{"format", 0}, {"content", "stub:" + asked.value("content", "")}}}}
                    .dump();
            answer.prepare_payload();
            // The service may have hung up after its timeout. With ec the failed write is dropped;
            // an exception leaving this thread would end the whole process.
            beast::http::write(socket, answer, ec);
        }
    }

    std::chrono::milliseconds delay_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Holds no server, because the tests need different start options. Each one starts its own with
// args() and the shared data directory, or a directory per case.
class OfficialsTest : public testing::Test {
protected:
    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> out = {"--demo", "--admin-token", kAdmin};
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    }
    json admin(unsigned short port, const std::string& target, const json& body) {
        return httpRequest(port, verb::post, target, body.dump(), {{"x-admin-token", kAdmin}}).envelope();
    }
    TempDir data_;
};

// Keeps the order of the answer, so comparisons check the sequence too.
std::vector<std::string> names(const json& accounts) {
    std::vector<std::string> out;
    for (const auto& a : accounts) out.push_back(a["name"]);
    return out;
}

}  // namespace

TEST_F(OfficialsTest, SearchProfileMenusAndFollowing) {
    ServerProcess server(args({}), data_.path());
    auto p = server.port();
    auto zhang = login(p, "13800000001").token;

    struct Search {
        std::string query;
        std::vector<std::string> found;
    };
    // "lumo" has to match "Lumo" in spite of the capital letter, and "lumo_news" finds an account
    // whose name does not contain it, so more than the name is searched. An empty query finds
    // nothing.
    for (const auto& c : std::vector<Search>{{"lumo", {"Lumo 资讯", "Lumo 客服"}},
                                             {"%E5%AE%A2%E6%9C%8D", {"Lumo 客服"}},  // 客服
                                             {"lumo_news", {"Lumo 资讯"}},
                                             {"%25", {}},  // '%' is matched literally
                                             {"", {}}})
        EXPECT_EQ(names(call(p, verb::get, "/micro/server/search/0/0?name=" + c.query, zhang)["data"]), c.found)
            << c.query;

    auto profile = call(p, verb::get, "/micro/server/2", zhang);
    ASSERT_EQ(profile["code"], 200);
    EXPECT_EQ(profile["data"]["account"], "lumo_service");
    EXPECT_EQ(profile["data"]["menuList"].size(), 5u);
    EXPECT_EQ(call(p, verb::get, "/micro/server/99", zhang)["code"], 404);

    auto menus = call(p, verb::get, "/micro/server/menu/list/1", zhang)["data"];
    ASSERT_EQ(menus.size(), 5u);
    auto top = menus[0]["id"];
    int children = 0;
    for (const auto& m : menus) children += m["parentId"] == top ? 1 : 0;
    EXPECT_EQ(children, 2);

    auto followed = [&] { return names(call(p, verb::get, "/account/data/second", zhang)["data"]["microServerList"]); };
    EXPECT_EQ(call(p, verb::delete_, "/micro/server/subscribe/2", zhang)["code"], 200);
    EXPECT_EQ(followed(), std::vector<std::string>{"Lumo 资讯"});
    EXPECT_EQ(call(p, verb::post, "/micro/server/subscribe/2", zhang)["code"], 200);
    // Following twice is answered with 200 both times, and the list below must still hold the
    // account once.
    EXPECT_EQ(call(p, verb::post, "/micro/server/subscribe/2", zhang)["code"], 200);
    EXPECT_EQ(followed(), (std::vector<std::string>{"Lumo 资讯", "Lumo 客服"}));
    EXPECT_EQ(call(p, verb::post, "/micro/server/subscribe/99", zhang)["code"], 404);
}

TEST_F(OfficialsTest, AnArticleReachesFollowersLiveAndOfflineOnly) {
    ServerProcess server(args({}), data_.path());
    auto p = server.port();
    auto zhang = login(p, "13800000001").token;
    auto li = login(p, "13800000002").token;
    auto wang = login(p, "13800000003").token;
    ASSERT_EQ(call(p, verb::delete_, "/micro/server/subscribe/1", wang)["code"], 200);
    PushClient zhangPush(p);
    ASSERT_EQ(zhangPush.bindAndWait("1", zhang, "zhang"), "200");

    json article = {{"image", "/file/zuno-emoticon-logo/1"},
                    {"title", "新版本"},
                    {"content", "更快了"},
                    {"link", "https://example.com/a"}};
    auto sent = admin(p, "/admin/micro/1/messages", {{"format", 6}, {"content", article}});
    ASSERT_EQ(sent["code"], 200) << sent.dump();
    EXPECT_EQ(sent["data"]["followers"], 5);  // all six but 王五

    std::optional<com::quorvix::plat::sdk::web::model::Message> live;
    // Pushes with other actions may come first and are skipped. The loop also ends when no message
    // comes, which the ASSERT below then reports.
    while ((live = zhangPush.nextMessage()) && live->action() != "200") {
    }
    ASSERT_TRUE(live);
    EXPECT_EQ(live->sender(), "1");
    EXPECT_EQ(live->receiver(), "1");
    EXPECT_EQ(live->format(), "6");
    EXPECT_EQ(json::parse(live->content()), article);

    auto articlesIn = [&](const std::string& token) {
        int n = 0;
        auto offline = call(p, verb::get, "/message/lookup/offline", token);
        for (const auto& m : offline["data"]) n += m["action"] == "200" && m["sender"] == "1" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(articlesIn(li), 1);
    EXPECT_EQ(articlesIn(wang), 0);

    for (const auto& bad : {json{{"format", 3}, {"content", "x"}}, json{{"format", 0}}})
        EXPECT_EQ(admin(p, "/admin/micro/1/messages", bad)["code"], 500) << bad.dump();
    EXPECT_EQ(admin(p, "/admin/micro/99/messages", {{"format", 0}, {"content", "x"}})["code"], 404);
}

TEST_F(OfficialsTest, TheDemoWebhookAnswersThroughTheService) {
    ServerProcess server(args({}), data_.path());
    auto p = server.port();
    auto zhang = login(p, "13800000001").token;
    struct Case {
        json body;
        json format;
        std::string content;
    };
    // The text case sends markup and expects it back without the tags: "<b>hi</b>" is answered
    // with "hi".
    for (const auto& c :
         std::vector<Case>{{{{"action", "menu"}, {"content", "hello"}}, 0, "你好！很高兴为你服务。"},
                           {{{"action", "text"}, {"content", "<b>hi</b>"}}, 0, "收到：hi"},
                           {{{"action", "menu"}, {"content", "news"}}, 6, "消息收发更快，体验更流畅。"}}) {
        auto answer = call(p, verb::post, "/micro/server/webhook/1", zhang, c.body);
        ASSERT_EQ(answer["code"], 200) << answer.dump();
        EXPECT_EQ(answer["data"]["format"], c.format);
        EXPECT_EQ(answer["data"]["content"], c.content);
    }
    ASSERT_EQ(call(p, verb::delete_, "/micro/server/subscribe/1", zhang)["code"], 200);
    EXPECT_EQ(call(p, verb::post, "/micro/server/webhook/1", zhang, {{"content", "x"}})["code"], 403);
}

TEST_F(OfficialsTest, AnOutsideWebhookIsCalledWithoutTheUsersToken) {
    // Declared before the server, so it is destroyed after it and can take calls for as long as
    // the server runs.
    WebhookStub stub;
    ServerProcess server(args({"--webhook-host", "127.0.0.1"}), data_.path());
    auto p = server.port();
    auto id = admin(p, "/admin/micro", {{"account", "stub"}, {"name", "桩"}, {"webhook", stub.url()}})["data"];
    auto zhang = login(p, "13800000001");
    ASSERT_EQ(call(p, verb::post, "/micro/server/subscribe/" + id.dump(), zhang.token)["code"], 200);

    auto answer = call(p, verb::post, "/micro/server/webhook/" + id.dump(), zhang.token,
                       {{"action", "text"}, {"content", "ping"}, {"format", 0}});
    ASSERT_EQ(answer["code"], 200) << answer.dump();
    EXPECT_EQ(answer["data"]["content"], "stub:ping");

    auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests[0];
    EXPECT_EQ(seen.find(zhang.token), std::string::npos) << seen;
    EXPECT_EQ(seen.find("access-token"), std::string::npos) << seen;
    // The blank line "\r\n\r\n" ends the headers, and + 4 steps over it to the body. The uid was
    // not in the user's call, so the service has to add it.
    auto body = json::parse(seen.substr(seen.find("\r\n\r\n") + 4));
    EXPECT_EQ(body["uid"], 1);
    EXPECT_EQ(body["action"], "text");
    EXPECT_EQ(body["content"], "ping");
}

TEST_F(OfficialsTest, ASlowOrUnlistedWebhookIsRefused) {
    // Answers after 3000 ms, ten times the 300 ms the service is allowed in the first case. One
    // stub serves all cases, so its record of requests keeps growing.
    WebhookStub slow(std::chrono::milliseconds(3000));
    struct Case {
        std::vector<std::string> extra;
        std::string message;
        std::size_t reached;
    };
    for (const auto& c : std::vector<Case>{
             {{"--webhook-host", "127.0.0.1", "--limit", "webhook-timeout-ms=300"}, "服务号服务响应超时", 1},
             {{"--webhook-host", "127.0.0.1:1"}, "服务号服务地址未获准访问", 0},
             {{}, "服务号服务地址未获准访问", 0}}) {
        // The options are fixed at start, so each case needs its own server, and a new directory
        // lets it create the account again.
        TempDir data;
        ServerProcess server(args(c.extra), data.path());
        auto p = server.port();
        auto id = admin(p, "/admin/micro", {{"account", "slow"}, {"name", "慢"}, {"webhook", slow.url()}})["data"];
        auto token = login(p, "13800000001").token;
        ASSERT_EQ(call(p, verb::post, "/micro/server/subscribe/" + id.dump(), token)["code"], 200);
        // Counting from here isolates this case: the second one starts at 1 and must end at 1, a
        // difference of 0.
        auto before = slow.requests().size();
        auto answer = call(p, verb::post, "/micro/server/webhook/" + id.dump(), token, {{"content", "x"}});
        EXPECT_EQ(answer["code"], 500) << c.message;
        EXPECT_EQ(answer["message"], c.message);
        EXPECT_EQ(slow.requests().size() - before, c.reached) << c.message;
    }
}
