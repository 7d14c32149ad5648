// Abuse of the running service, one block per kind: the abuse is refused or
// slowed, and an ordinary user's request made meanwhile still answers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <thread>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;
namespace model = com::quorvix::plat::sdk::web::model;

namespace {

// The server receives this value through --admin-token and the tests send it back in the
// x-admin-token header, so both must use the same constant.
constexpr const char* kAdmin = "abuse-admin";

// The figures for the report: how long an ordinary request took during the abuse.
template <typename F>
auto timed(const char* what, F&& request) {
    // steady_clock is unaffected by changes to the wall clock. The duration is printed and not
    // asserted, so a slow machine does not fail a test here.
    auto t0 = std::chrono::steady_clock::now();
    auto answer = request();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "[figure] " << what << ": " << ms << " ms" << std::endl;
    return answer;
}

// A missing message gives an empty string, so a text search on such an answer simply finds
// nothing. An answer that is not a JSON object throws.
std::string message(const json& answer) { return answer.value("message", std::string{}); }

class AbuseTest : public testing::Test {
public:
    // The default argument supplies the constructor without parameters that TEST_F needs. Derived
    // fixtures pass name=value strings to change limits.
    explicit AbuseTest(std::vector<std::string> limits = {}) : server_(args(std::move(limits)), data_.path()) {}

    // For one limit "sms-interval-s=1" the result is --demo --admin-token abuse-admin --limit
    // sms-interval-s=1. It is static because it runs while server_ is still being initialised.
    static std::vector<std::string> args(std::vector<std::string> limits) {
        std::vector<std::string> out = {"--demo", "--admin-token", kAdmin};
        for (auto& l : limits) {
            out.push_back("--limit");
            out.push_back(std::move(l));
        }
        return out;
    }

    unsigned short port() const { return server_.port(); }

    // The title is JSON carried as a string inside the JSON body, so callers pass serialised text.
    json send(const std::string& token, int to, const std::string& text, const std::string& title = "{}") {
        return call(port(), verb::post, "/message", token,
                    {{"uid", to}, {"content", text}, {"format", 0}, {"title", title}});
    }

    // A registration code request and its code, read from the outbox.
    json requestCode(const std::string& phone, const std::string& from = {}) {
        // The first answer's data is the request id, which the second call passes on as its code
        // parameter. A refusal at the first step is returned unchanged, so the caller sees the
        // limit message whichever step refused. Both calls use the same source address and count
        // towards it together.
        auto request = call(port(), verb::get, "/code/register/%2B86" + phone, "", nullptr, from);
        if (request["code"] != 200) return request;
        return call(port(), verb::get, "/sms/send?phone=" + phone + "&code=" + request["data"].get<std::string>(), "",
                    nullptr, from);
    }
    std::string outbox(const std::string& phone) {
        auto r = httpRequest(port(), verb::get, "/admin/sms?phone=%2B86" + phone, {}, {{"x-admin-token", kAdmin}});
        auto body = r.envelope();
        // A refused lookup gives an empty string instead of throwing, so the failure shows in the
        // check that uses the code.
        return body["code"] == 200 ? body["data"].get<std::string>() : std::string{};
    }
    json registerWith(const std::string& phone, const std::string& code, const std::string& from = {}) {
        // Callers pass the bare number. The prefix is written with a literal plus here because a
        // JSON body needs no URL encoding, unlike the %2B in the paths above.
        return call(port(), verb::post, "/user/register", "",
                    {{"name", "新人"}, {"telephone", "+86" + phone}, {"password", kDemoPasswordDigest}, {"code", code}},
                    from);
    }

    // data_ must stay declared before server_, whose initialiser uses its path. Destruction runs
    // in reverse, so the server object goes before the directory object.
    TempDir data_;
    ServerProcess server_;
};

}  // namespace

// --- revoking a token ends its push connections

TEST_F(AbuseTest, RevokingATokenClosesEveryConnectionBoundWithIt) {
    // The disable case comes last because nothing enables the account again and each round starts
    // by signing it in. An ASSERT inside one of these lambdas leaves only the lambda, so the
    // checks after revoke still run.
    struct Case {
        const char* name;
        std::function<void(AbuseTest&, const Login&)> revoke;
    } cases[] = {
        {"sign-out", [](AbuseTest& t, const Login& l) { call(t.port(), verb::get, "/user/logout", l.token); }},
        {"takeover",
         [](AbuseTest& t, const Login&) {
             // The new client binds under another device id than old-web. That makes it a takeover
             // and not one more socket of the same device.
             auto other = login(t.port(), "13800000003");
             PushClient newer(t.port());
             ASSERT_EQ(newer.bindAndWait("3", other.token, "newer-web"), "200");
         }},
        {"disable",
         [](AbuseTest& t, const Login&) {
             auto r = httpRequest(t.port(), verb::post, "/admin/users/3/disable", {}, {{"x-admin-token", kAdmin}});
             ASSERT_EQ(r.envelope()["code"], 200);
         }},
    };
    auto li = login(port(), "13800000002");
    for (const auto& c : cases) {
        auto wang = login(port(), "13800000003");
        PushClient web(port()), web2(port());
        // Two sockets share one token and one device id, so closing only one of them on revocation
        // would fail the test.
        ASSERT_EQ(web.bindAndWait("3", wang.token, "old-web"), "200") << c.name;
        ASSERT_EQ(web2.bindAndWait("3", wang.token, "old-web"), "200") << c.name;
        c.revoke(*this, wang);
        // Both sockets of that token end; no message reaches them any more.
        EXPECT_TRUE(send(li.token, 3, std::string("after ") + c.name)["code"] == 200 ||
                    std::string(c.name) == "disable");
        for (auto* client : {&web, &web2}) {
            // The loop drains whatever was pushed before the close. It also ends when ten seconds
            // pass in silence, so closedByServer is needed to tell a closed socket from a quiet
            // one.
            while (auto m = client->nextMessage(std::chrono::seconds(10)))
                EXPECT_NE(m->content(), std::string("after ") + c.name) << c.name;
            EXPECT_TRUE(client->closedByServer()) << c.name;
        }
        EXPECT_EQ(timed("account data during revocation",
                        [&] { return call(port(), verb::get, "/account/data", li.token); })["code"],
                  200);
    }
}

// Sign-out has to follow the token and not the account: both clients bind as user 2, and only the
// one holding the first token may lose its connection.
TEST_F(AbuseTest, SignOutLeavesTheAccountsOtherSessionsConnected) {
    auto first = login(port(), "13800000002");
    auto second = login(port(), "13800000002");
    PushClient signedOut(port()), staying(port());
    ASSERT_EQ(signedOut.bindAndWait("2", first.token, "pc-1", "pc"), "200");
    ASSERT_EQ(staying.bindAndWait("2", second.token, "pc-2", "pc"), "200");
    call(port(), verb::get, "/user/logout", first.token);
    EXPECT_FALSE(signedOut.nextMessage(std::chrono::seconds(10)));
    EXPECT_TRUE(signedOut.closedByServer());
    auto zhang = login(port(), "13800000001");
    ASSERT_EQ(send(zhang.token, 2, "still here")["code"], 200);
    // Receiving a message proves that the second socket is still bound, which the mere absence of
    // a close would not show.
    auto m = staying.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->content(), "still here");
}

// --- the author of a message is the sender

TEST_F(AbuseTest, AClientGivenAuthorNameIsIgnored) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    PushClient liPush(port());
    ASSERT_EQ(liPush.bindAndWait("2", li.token, "li-web"), "200");

    // The title claims a name other than that of the token's owner. The server has to replace the
    // name and still keep the at list.
    auto group =
        call(port(), verb::post, "/message/group", zhang.token,
             {{"groupId", 1}, {"content", "我是群主"}, {"format", 0}, {"title", R"({"name":"王五","at":[2]})"}});
    ASSERT_EQ(group["code"], 200) << group;
    auto m = liPush.nextMessage();
    ASSERT_TRUE(m);
    // The title arrives as a string holding JSON, so it needs a parse of its own.
    auto title = json::parse(m->title());
    EXPECT_EQ(title["name"], "张三");
    EXPECT_EQ(title["at"], json::array({2}));
    // The stored copy is checked as well as the pushed one. A rewrite on the push path alone would
    // leave the false name in the history.
    auto history = call(port(), verb::get, "/message/lookup/group?id=1", li.token);
    EXPECT_EQ(json::parse(history["data"][0]["title"].get<std::string>())["name"], "张三");

    ASSERT_EQ(send(zhang.token, 2, "一对一", R"({"name":"王五"})")["code"], 200);
    auto direct = liPush.nextMessage();
    ASSERT_TRUE(direct);
    // In a one-to-one message the name is dropped, not replaced as in a group.
    EXPECT_FALSE(json::parse(direct->title()).contains("name"));
}

// --- registration codes

namespace {

// Codes may be sent again after a second, so a test can re-issue one.
class CodeReissueTest : public AbuseTest {
protected:
    CodeReissueTest() : AbuseTest({"sms-interval-s=1"}) {}

    // Polls up to 40 times with 250 ms between tries, about ten seconds of waiting against an
    // interval of one second. The last answer is returned even when refused, so the caller's
    // assertion reports it.
    json reissue(const std::string& phone) {
        json answer;
        for (int i = 0; i < 40; ++i) {
            answer = requestCode(phone);
            if (answer["code"] == 200) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the interval has to pass
        }
        return answer;
    }
};

}  // namespace

TEST_F(CodeReissueTest, WrongCodesLockTheTelephoneAcrossReissues) {
    const std::string phone = "13900000101";
    ASSERT_EQ(requestCode(phone)["code"], 200);
    // Guarantees a miss: a real code of 000000 is answered with 111111, and any other code with
    // 000000.
    auto wrong = [](const std::string& code) {
        return code == "000000" ? std::string("111111") : std::string("000000");
    };
    auto first = outbox(phone);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(message(registerWith(phone, wrong(first))), "验证码错误或已过期");
    // A fresh code does not start the count again.
    ASSERT_EQ(reissue(phone)["code"], 200);
    auto second = outbox(phone);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(message(registerWith(phone, wrong(second))), "验证码错误或已过期");
    // Three wrong tries on the first code and two on the second make five, so now even the correct
    // code is refused. If a new code reset the count, only two would stand against it and this
    // registration would pass.
    auto locked = registerWith(phone, second);
    EXPECT_NE(locked["code"], 200);
    EXPECT_NE(message(locked).find("验证码错误次数过多"), std::string::npos) << locked;
    // Another telephone registers meanwhile.
    const std::string other = "13900000102";
    // A separate source address keeps this user apart from the one that made the wrong tries, so
    // only a lock wider than the telephone could stop it.
    ASSERT_EQ(requestCode(other, "127.0.0.2")["code"], 200);
    auto fine =
        timed("registration during code guessing", [&] { return registerWith(other, outbox(other), "127.0.0.2"); });
    EXPECT_EQ(fine["code"], 200) << fine;
}

TEST_F(AbuseTest, CodesAreLimitedPerTelephoneAndPerAddress) {
    // One telephone: the second code within the interval is refused.
    const std::string phone = "13900000201";
    ASSERT_EQ(requestCode(phone)["code"], 200);
    int refused = 0;
    // This fixture leaves the sending interval at its default, and all ten repeats are expected to
    // fall inside it. Each refusal must also tell the user how long to wait.
    for (int i = 0; i < 10; ++i) {
        auto again = requestCode(phone);
        if (again["code"] != 200) ++refused;
        EXPECT_NE(message(again).find("秒后再试"), std::string::npos) << again;
    }
    EXPECT_EQ(refused, 10);
    // One address, many telephones: refused past the hourly share.
    int sent = 0;
    // The numbers run from 13900000310 to 13900000339 and each is used once, so the interval per
    // telephone cannot be what refuses them.
    for (int i = 0; i < 30; ++i) {
        auto r = requestCode("139000003" + std::to_string(10 + i), "127.0.0.3");
        if (r["code"] == 200) ++sent;
        else EXPECT_NE(message(r).find("再试"), std::string::npos) << r;
    }
    std::cout << "[figure] codes sent to one address out of 30: " << sent << std::endl;
    // The exact count tests the limit from both sides: the first 20 must pass and the other 10
    // must not.
    EXPECT_EQ(sent, 20);
    // A new telephone and a new address have used up neither limit.
    auto normal = timed("code request from another address", [&] { return requestCode("13900000401", "127.0.0.4"); });
    EXPECT_EQ(normal["code"], 200) << normal;
}

// --- sign-in

TEST_F(AbuseTest, FailedSignInsAreSlowedPerAccountAndPerAddress) {
    // Sixteen threads increment these counters, so they have to be atomic.
    std::atomic<int> refusedByThrottle{0}, wrong{0};
    std::vector<std::thread> attackers;
    for (int t = 0; t < 16; ++t)
        attackers.emplace_back([&, t] {
            // Each thread has its own source address and makes 8 tries, 16 × 8 = 128 on one
            // telephone. Counting by address alone would see only 8 from each, so the throttle has
            // to follow the account.
            auto from = "127.0.1." + std::to_string(t + 1);
            for (int i = 0; i < 8; ++i) {
                auto r =
                    httpRequest(port(), verb::post,
                                "/user/login?telephone=%2B8613800000001&password=" + std::string(kWrongPasswordDigest),
                                {}, {}, from)
                        .envelope();
                // The text is tested before the status, so an answer matching both is counted
                // once, as throttled.
                if (message(r).find("登录失败次数过多") != std::string::npos) ++refusedByThrottle;
                else if (r["code"] == 403) ++wrong;
            }
        });
    // This sign-in runs before the join so that it overlaps the flood.
    auto normal = timed("sign-in of another account during the flood", [&] { return login(port(), "13800000002"); });
    auto snapshot =
        timed("account data during the flood", [&] { return call(port(), verb::get, "/account/data", normal.token); });
    // After the joins the counters are final and can be compared.
    for (auto& a : attackers) a.join();
    std::cout << "[figure] wrong-password sign-ins: " << wrong << " checked, " << refusedByThrottle
              << " refused unchecked" << std::endl;
    EXPECT_EQ(snapshot["code"], 200);
    // The free tries and a few more spaced out by the growing wait; the rest refused unchecked.
    EXPECT_LT(wrong.load(), 20);
    // Every try must end in one of the two known ways; an unexpected answer would leave the sum
    // below 128.
    EXPECT_EQ(wrong.load() + refusedByThrottle.load(), 128);

    // One address trying many accounts is slowed too.
    int addressRefused = 0;
    // The telephones run from 13900005000 to 13900005029 with one try each, so no account collects
    // failures and only the address links them.
    for (int i = 0; i < 30; ++i) {
        auto r = httpRequest(port(), verb::post,
                             "/user/login?telephone=%2B861390000" + std::to_string(5000 + i) +
                                 "&password=" + std::string(kWrongPasswordDigest),
                             {}, {}, "127.0.2.1")
                     .envelope();
        if (message(r).find("登录失败次数过多") != std::string::npos) ++addressRefused;
    }
    // The bound is loose because a wait that runs out during the loop lets another try be checked.
    EXPECT_GT(addressRefused, 5);
    EXPECT_NO_THROW(login(port(), "13800000003"));
}

// --- sending

TEST_F(AbuseTest, SendsAndForwardsAreLimitedPerUser) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    int accepted = 0, refused = 0;
    // The exact counts below depend on all 130 sends finishing before the allowance renews.
    for (int i = 0; i < 130; ++i) {
        auto r = send(zhang.token, 2, "flood " + std::to_string(i));
        // An answer that is neither a success nor this refusal is counted nowhere, so the two
        // totals below expose it.
        if (r["code"] == 200) ++accepted;
        else if (message(r).find("发送过于频繁") != std::string::npos) ++refused;
    }
    std::cout << "[figure] sends in one minute: " << accepted << " accepted, " << refused << " refused" << std::endl;
    EXPECT_EQ(accepted, 120);
    EXPECT_EQ(refused, 10);
    auto other = timed("a send by another user during the flood", [&] { return send(li.token, 1, "hello"); });
    EXPECT_EQ(other["code"], 200);

    json receivers = json::array();
    // One receiver more than the permitted 30. All of them name the same target, so the limit
    // applies to the length of the list and not to distinct receivers.
    for (int i = 0; i < 31; ++i) receivers.push_back({{"action", "0"}, {"id", 1}});
    // Sent with the second user's token, since the first user's sending allowance is already
    // spent.
    auto wide = call(port(), verb::post, "/message/forward", li.token,
                     {{"content", "x"}, {"format", 0}, {"receiver", receivers}});
    EXPECT_EQ(message(wide), "一次最多转发给30个对象");
}

// --- lookups

TEST_F(AbuseTest, LookupsByTelephoneAreLimitedPerAddress) {
    int answered = 0, refused = 0;
    // The index cycles through 13800000001 to 13800000006, so repeated numbers still count. No
    // token is sent, which leaves the source address as what ties the 70 lookups together.
    for (int i = 0; i < 70; ++i) {
        auto r =
            call(port(), verb::get, "/user/id/%2B861380000000" + std::to_string(1 + i % 6), "", nullptr, "127.0.3.1");
        if (r["code"] == 200) ++answered;
        else if (message(r).find("请求过于频繁") != std::string::npos) ++refused;
    }
    std::cout << "[figure] telephone lookups from one address: " << answered << " answered, " << refused << " refused"
              << std::endl;
    EXPECT_EQ(answered, 60);
    EXPECT_EQ(refused, 10);
    auto normal =
        timed("lookup from another address", [&] { return call(port(), verb::get, "/user/id/%2B8613800000001", ""); });
    EXPECT_EQ(normal["code"], 200);

    auto zhang = login(port(), "13800000001");
    int found = 0;
    // Lookups with a token are held to another limit: of 125 tries 120 are answered and the last 5
    // are not.
    for (int i = 0; i < 125; ++i)
        if (call(port(), verb::get, "/user/find/%2B8613800000002", zhang.token)["code"] == 200) ++found;
    EXPECT_EQ(found, 120);
}

// --- friend requests

TEST_F(AbuseTest, FriendRequestsAreLimitedPerApplicant) {
    auto wang = login(port(), "13800000003");
    auto sun = login(port(), "13800000006");
    int accepted = 0, refused = 0;
    // All 32 requests go to the same user and differ in their text. The first 30 pass and the last
    // 2 are refused.
    for (int i = 0; i < 32; ++i) {
        auto r = call(port(), verb::post, "/friend/apply/6?message=" + std::to_string(i), wang.token);
        if (r["code"] == 200) ++accepted;
        else if (message(r).find("好友请求过于频繁") != std::string::npos) ++refused;
    }
    EXPECT_EQ(accepted, 30);
    EXPECT_EQ(refused, 2);
    // The receiver signs in but opens no push connection, so the announcements wait in the offline
    // list. Exactly 30 with action 105 shows that each accepted request was queued and that the
    // refused two left nothing behind.
    int told = 0;
    auto waiting = call(port(), verb::get, "/message/lookup/offline", sun.token);
    for (const auto& m : waiting["data"]) told += m["action"] == "105";
    EXPECT_EQ(told, 30);
    // Another applicant can still reach the same receiver, so the limit belongs to the one who
    // applies.
    auto zhao = login(port(), "13800000004");
    EXPECT_EQ(call(port(), verb::post, "/friend/apply/6?message=hi", zhao.token)["code"], 200);
}

// --- files

namespace {

class FilesAbuseTest : public AbuseTest {
protected:
    // Fetches the signed form fields; an upload has to send them back unchanged.
    json sign(const std::string& token, const std::string& name) {
        return call(port(), verb::get, "/file/upload/sign?bucket=zuno-chat-space&name=" + name,
                    token)["data"]["parameters"];
    }
    // The file part comes after all the fields, so a server can judge the signature before it
    // reads any file bytes. With close set to false the final boundary is left out and the body
    // stays unfinished.
    static std::string form(const json& parameters, const std::string& bytes, bool close = true) {
        std::string body;
        for (const auto& [k, v] : parameters.items())
            body += "--B0undary\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v.get<std::string>() +
                    "\r\n";
        body += "--B0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" + bytes;
        if (close) body += "\r\n--B0undary--\r\n";
        return body;
    }
    json upload(const json& parameters, const std::string& bytes) {
        // The header names the boundary without the two leading dashes that the delimiters in the
        // body carry.
        return httpRequest(port(), verb::post, "/upload", form(parameters, bytes),
                           {{"content-type", "multipart/form-data; boundary=B0undary"}})
            .envelope();
    }
};

}  // namespace

TEST_F(FilesAbuseTest, AForgedUploadIsRefusedBeforeItsBodyIsRead) {
    auto zhang = login(port(), "13800000001");
    auto parameters = sign(zhang.token, "big.bin");
    // Only the signature is altered; the other fields stay as issued, so the refusal can be traced
    // to it.
    parameters["signature"] = std::string(64, '0');
    // 50 MB announced, a few bytes sent: the answer must not wait for the rest.
    std::vector<std::unique_ptr<RawConnection>> forged;
    // The connections are kept in a vector so that all eight are still open while the ordinary
    // send is timed.
    for (int i = 0; i < 8; ++i) {
        auto start = form(parameters, "xxxx", false);
        auto c = std::make_unique<RawConnection>(port());
        c->write(
            "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B0undary\r\n"
            "Content-Length: 50000000\r\n\r\n" +
            start);
        forged.push_back(std::move(c));
    }
    auto normal = timed("a send during forged uploads", [&] { return send(zhang.token, 2, "meanwhile"); });
    EXPECT_EQ(normal["code"], 200);
    for (auto& c : forged) {
        // A close alone could also come from a timeout on the missing bytes. The message shows
        // that the signature was judged.
        EXPECT_TRUE(c->closedBy(std::chrono::seconds(20)));
        EXPECT_NE(c->received().find("上传签名无效或已过期"), std::string::npos) << c->received();
    }
}

TEST_F(FilesAbuseTest, ASignatureUploadsOneFile) {
    auto zhang = login(port(), "13800000001");
    auto parameters = sign(zhang.token, "once.pdf");
    ASSERT_EQ(upload(parameters, "%PDF-1.4 first")["code"], 200);
    // The same parameters are sent with other bytes, so a replaced file would be visible in the
    // download below.
    auto again = upload(parameters, "%PDF-1.4 replaced");
    EXPECT_EQ(again["code"], 403);
    EXPECT_EQ(message(again), "上传签名已使用");
    auto served = httpRequest(port(), verb::get, "/file/zuno-chat-space/once.pdf");
    // The stored bytes must still be those of the first upload: a refusal sent after overwriting
    // the file would pass the two checks above but fail here.
    EXPECT_EQ(served.body, "%PDF-1.4 first");
    // The sandbox policy gives an uploaded page an opaque origin and blocks its scripts, and
    // nosniff stops the browser from guessing another content type.
    EXPECT_EQ(served.header("content-security-policy"), "sandbox");
    EXPECT_EQ(served.header("x-content-type-options"), "nosniff");
}

TEST_F(AbuseTest, AnswersAreNotSniffedAndReadableOnlyByClientOrigins) {
    // The server's own origin includes the port it runs on, so it is built at run time. Browsers
    // send the literal null for opaque origins such as sandboxed frames, so it must not count as a
    // client.
    struct Case {
        std::string origin;
        bool allowed;
    } cases[] = {
        {"lumo://app", true},
        {"http://127.0.0.1:" + std::to_string(port()), true},
        {"https://evil.example", false},
        {"null", false},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(port(), verb::get, "/user/id/%2B8613800000001", {}, {{"origin", c.origin}});
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        // A refused origin is expected to get no allow header, seen here as an empty string. The
        // browser then withholds the answer from the calling page.
        EXPECT_EQ(r.header("access-control-allow-origin"), c.allowed ? c.origin : "") << c.origin;
        // Browsers send this OPTIONS request ahead of a cross-origin JSON POST, so it has to agree
        // with the plain request for each origin.
        auto pre = httpRequest(port(), verb::options, "/message", {},
                               {{"origin", c.origin}, {"access-control-request-method", "POST"}});
        EXPECT_EQ(pre.header("access-control-allow-origin"), c.allowed ? c.origin : "") << c.origin;
    }
}

// --- connections that hold resources without a purpose

namespace {

class SlowClientTest : public AbuseTest {
protected:
    // The limits are cut to one second so that all three timeouts occur well within the 20-second
    // waits of the test.
    SlowClientTest() : AbuseTest({"header-timeout-s=1", "body-idle-s=1", "bind-deadline-s=1"}) {}
};

class CrowdTest : public AbuseTest {
protected:
    CrowdTest() : AbuseTest({"connections-per-address=8"}) {}
};

}  // namespace

TEST_F(SlowClientTest, WithheldHeadersBodiesAndBindsAreCutOff) {
    RawConnection header(port(), "127.0.4.1");
    // The blank line that ends the headers is missing, so the request never becomes complete.
    header.write("GET /user/id/1 HTTP/1.1\r\nHost: x\r\n");
    RawConnection body(port(), "127.0.4.2");
    // The headers are complete, but only one of the 100 announced body bytes follows. This reaches
    // the body timeout and not the header one.
    body.write("POST /message HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
    // This client connects and never binds, which leaves it to the bind deadline.
    PushClient unbound(port());
    auto zhang = login(port(), "13800000001");
    EXPECT_EQ(timed("a send while clients withhold", [&] { return send(zhang.token, 2, "meanwhile"); })["code"], 200);
    // Twenty seconds is only the longest wait allowed; the configured limits are one second.
    EXPECT_TRUE(header.closedBy(std::chrono::seconds(20)));
    EXPECT_TRUE(body.closedBy(std::chrono::seconds(20)));
    EXPECT_FALSE(unbound.nextMessage(std::chrono::seconds(20)));
    EXPECT_TRUE(unbound.closedByServer());
}

TEST_F(CrowdTest, OneAddressHoldsABoundedNumberOfConnections) {
    std::vector<std::unique_ptr<RawConnection>> held;
    // Eight connections fill the configured share exactly, so the next one from this address is
    // the first too many.
    for (int i = 0; i < 8; ++i) held.push_back(std::make_unique<RawConnection>(port(), "127.0.5.1"));
    RawConnection over(port(), "127.0.5.1");
    EXPECT_TRUE(over.closedBy(std::chrono::seconds(20)));
    // Nothing is received, so the extra connection is dropped without an HTTP answer.
    EXPECT_TRUE(over.received().empty());
    auto normal = timed("a request from another address",
                        [&] { return call(port(), verb::get, "/user/id/%2B8613800000001", ""); });
    EXPECT_EQ(normal["code"], 200);
    // A held connection still works.
    held[0]->write("GET /user/id/%2B8613800000001 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The request asks for Connection: close, so the end of the connection also marks the answer
    // as complete before its text is searched.
    EXPECT_TRUE(held[0]->closedBy(std::chrono::seconds(20)));
    EXPECT_NE(held[0]->received().find("200 OK"), std::string::npos);
}
