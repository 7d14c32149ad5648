// Moments as each kind of viewer gets them from the service: what leaves it,
// who may comment, praise and delete, and who is told.

#include <gtest/gtest.h>

#include <set>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// Demo data: 张三 (1), 李四 (2), 王五 (3) and 赵六 (4) are all friends; 钱七 (5)
// and 孙八 (6) are colleagues of 张三 and 李四 only, so strangers to 王五.
constexpr int kAuthor = 3, kListed = 1, kUnlisted = 2, kBlocked = 4, kStranger = 5;

// Logging in goes by phone number, so this maps each demo user id to its number. token() reads it
// with at(), so an id outside 1 to 6 throws.
const std::map<int, std::string> kPhones = {{1, "13800000001"}, {2, "13800000002"}, {3, "13800000003"},
                                            {4, "13800000004"}, {5, "13800000005"}, {6, "13800000006"}};

using Ids = std::set<std::int64_t>;

// gtest builds a new fixture for each test, so moments, rules and pushes left by one test are not
// there for the next: each has its own server, data directory and token cache.
class MomentsTest : public testing::Test {
protected:
    // Declared before server_, which is started on its path. Members are destroyed in reverse
    // order, so the server goes first and the directory after it.
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    std::map<int, std::string> tokens_;

    unsigned short port() const { return server_.port(); }
    const std::string& token(int who) {
        if (!tokens_.count(who)) tokens_[who] = login(port(), kPhones.at(who)).token;
        return tokens_[who];
    }
    json as(int who, verb method, const std::string& target, const json& body = nullptr) {
        return call(port(), method, target, token(who), body);
    }

    // Stores a file in the moment bucket through the signed upload.
    void upload(int who, const std::string& name) {
        // The signing answer holds the form fields that /upload wants back. They go out unchanged,
        // and the upload itself passes no user token beside them.
        auto signature = as(who, verb::get, "/file/upload/sign?bucket=zuno-moment-space&name=" + name);
        ASSERT_EQ(signature["code"], 200) << signature;
        const std::string boundary = "----moments-test";
        std::string body;
        for (const auto& [k, v] : signature["data"]["parameters"].items())
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" +
                    v.get<std::string>() + "\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"blob\"\r\n" +
                "Content-Type: image/png\r\n\r\npicture\r\n--" + boundary + "--\r\n";
        auto r = httpRequest(port(), verb::post, "/upload", body,
                             {{"content-type", "multipart/form-data; boundary=" + boundary}});
        ASSERT_EQ(r.envelope()["code"], 200) << r.body;
    }
    // The default names are the ones the tests upload first. A moment naming a file that is not in
    // the bucket is refused, as the missing.jpg case below shows.
    json picture(const std::string& image = "p1.jpg", const std::string& thumb = "t1.png") {
        return {{"bucket", "zuno-moment-space"},
                {"image", image},
                {"thumb", thumb},
                {"ow", 800},
                {"oh", 600},
                {"tw", 480},
                {"th", 360}};
    }
    json post(int who, const json& moment) { return as(who, verb::post, "/moment", moment); }
    // Posts a moment with one picture and returns its id, or 0 after a recorded failure. As the
    // tests below expect it, visibleType 0 is for friends, 1 for the author alone, 2 for the
    // listed users and 3 for friends who are not listed. content and metadata travel as strings of
    // JSON, hence the dump() calls.
    std::int64_t publish(int who, int visibleType, const std::vector<int>& listed = {}) {
        json metadata{{"device", ""}, {"location", json::object()}};
        if (!listed.empty()) metadata["visibleList"] = listed;
        auto answer = post(who, {{"type", 0},
                                 {"visibleType", visibleType},
                                 {"text", "今天天气不错"},
                                 {"content", picture().dump()},
                                 {"metadata", metadata.dump()}});
        EXPECT_EQ(answer["code"], 200) << answer;
        return answer["data"].is_number() ? answer["data"].get<std::int64_t>() : 0;
    }
    Ids idsOf(const json& answer) {
        Ids out;
        for (const auto& m : answer["data"]) out.insert(m["id"].get<std::int64_t>());
        return out;
    }
    Ids timeline(int who) { return idsOf(as(who, verb::get, "/moment/timeline/0")); }
    Ids page(int who, int owner) {
        return idsOf(as(who, verb::get,
                        who == owner ? "/moment/list/me/0" : "/moment/list/other/" + std::to_string(owner) + "/0"));
    }
    Ids gallery(int who, int owner) { return idsOf(as(who, verb::get, "/moment/gallery/" + std::to_string(owner))); }
    Ids byId(int who, const Ids& ids) {
        Ids out;
        for (auto id : ids)
            if (as(who, verb::get, "/moment/" + std::to_string(id))["code"] == 200) out.insert(id);
        return out;
    }
    // Looking messages up does not use them up: the deletion test calls this twice in a row for
    // one user and expects the same message both times.
    std::vector<json> offline(int who, const std::string& action) {
        std::vector<json> out;
        auto list = as(who, verb::get, "/message/lookup/offline");
        for (const auto& m : list["data"])
            if (m["action"] == action) out.push_back(m);
        return out;
    }
    json commentList(int who, std::int64_t momentId) {
        return as(who, verb::get, "/moment/" + std::to_string(momentId))["data"]["commentList"];
    }
    // A parentId of 0 means a comment on the moment itself, sent as type 0 with the writer's uid.
    // Any other value makes a reply, sent as type 1 with the parent's id and no uid.
    json comment(int who, std::int64_t momentId, const std::string& text, std::int64_t parentId = 0) {
        json body{{"content", text}, {"momentId", momentId}, {"type", parentId ? "1" : "0"}};
        if (parentId) body["parentId"] = parentId;
        else body["uid"] = who;
        return as(who, verb::post, "/comment", body);
    }
};

std::string message(const json& answer) { return answer.value("message", std::string{}); }

}  // namespace

// Publishes one moment of each visibleType and holds timeline, single lookup, list and gallery to
// the same expected set, so that no route shows more than another.
TEST_F(MomentsTest, EachViewerGetsOnlyTheMomentsMeantForThem) {
    upload(kAuthor, "p1.jpg");
    upload(kAuthor, "t1.png");
    // Rule kind 0 hides the caller's moments from the named user. It is set before anything is
    // published, so the empty push list expected for this friend at the end covers all four
    // moments.
    ASSERT_EQ(as(kAuthor, verb::post, "/moment/rule/" + std::to_string(kBlocked) + "/0")["code"], 200);
    auto open = publish(kAuthor, 0);
    auto own = publish(kAuthor, 1);
    auto onlyListed = publish(kAuthor, 2, {kListed});
    // Both lists name the same friend, so the two friends must differ in exactly these two
    // moments: kListed gets the one of type 2, kUnlisted the one of type 3.
    auto notListed = publish(kAuthor, 3, {kListed});
    const Ids all{open, own, onlyListed, notListed};

    struct Case {
        const char* who;
        int viewer;
        Ids sees;
    } cases[] = {
        {"author", kAuthor, all},
        {"listed friend", kListed, {open, onlyListed}},
        {"unlisted friend", kUnlisted, {open, notListed}},
        {"blocked friend", kBlocked, {}},
        {"stranger", kStranger, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        Ids inTimeline;
        for (auto id : timeline(c.viewer))
            if (all.count(id)) inTimeline.insert(id);
        EXPECT_EQ(inTimeline, c.sees);
        EXPECT_EQ(byId(c.viewer, all), c.sees);
        // For a stranger an empty set is not enough: the list and the gallery must refuse the
        // request, so the code is checked directly.
        if (c.viewer != kStranger) {
            EXPECT_EQ(page(c.viewer, kAuthor), c.sees);
            EXPECT_EQ(gallery(c.viewer, kAuthor), c.sees);
        } else {
            auto answer = as(c.viewer, verb::get, "/moment/list/other/3/0");
            EXPECT_NE(answer["code"], 200);
            EXPECT_EQ(message(answer), "只能查看好友和同事的朋友圈");
            EXPECT_NE(as(c.viewer, verb::get, "/moment/gallery/3")["code"], 200);
        }
    }

    // Whom a moment is for stays with its author.
    auto seenByListed = as(kListed, verb::get, "/moment/" + std::to_string(onlyListed))["data"];
    // metadata is itself a string of JSON, so the list has to be gone inside that string and not
    // just from the outer object.
    EXPECT_FALSE(json::parse(seenByListed["metadata"].get<std::string>()).contains("visibleList"));
    EXPECT_FALSE(seenByListed.contains("visibleType"));
    auto seenByAuthor = as(kAuthor, verb::get, "/moment/" + std::to_string(onlyListed))["data"];
    EXPECT_EQ(json::parse(seenByAuthor["metadata"].get<std::string>())["visibleList"], json::array({kListed}));

    // Only the pushes of moments one may see arrive.
    Ids told;
    // The sender of a 500 push is the moment's id as text, not the id of the user who published
    // it.
    for (const auto& m : offline(kListed, "500")) told.insert(std::stoll(m["sender"].get<std::string>()));
    EXPECT_EQ(told, (Ids{open, onlyListed}));
    EXPECT_TRUE(offline(kBlocked, "500").empty());
    EXPECT_TRUE(offline(kStranger, "500").empty());
}

// The moment exists before either rule does, so both rules have to work when moments are read and
// not just when they are published.
TEST_F(MomentsTest, NotSeeingAFriendEmptiesTheTimelineOnlyAndLiftingRulesRestoresIt) {
    upload(kAuthor, "p1.jpg");
    upload(kAuthor, "t1.png");
    auto id = publish(kAuthor, 0);
    // Rule kind 1 keeps the named user's moments out of the caller's timeline; the page of that
    // user still shows them.
    ASSERT_EQ(as(kListed, verb::post, "/moment/rule/3/1")["code"], 200);
    EXPECT_EQ(timeline(kListed).count(id), 0u);
    EXPECT_EQ(page(kListed, kAuthor), Ids{id});

    ASSERT_EQ(as(kAuthor, verb::post, "/moment/rule/1/0")["code"], 200);
    EXPECT_EQ(page(kListed, kAuthor), Ids{});
    EXPECT_EQ(byId(kListed, {id}), Ids{});

    // Both rules have to be lifted, since either one alone keeps the moment out of the timeline.
    ASSERT_EQ(as(kAuthor, verb::delete_, "/moment/rule/1/0")["code"], 200);
    ASSERT_EQ(as(kListed, verb::delete_, "/moment/rule/3/1")["code"], 200);
    EXPECT_EQ(timeline(kListed).count(id), 1u);
}

TEST_F(MomentsTest, CommentsAndPraisesOnlyWhereTheMomentIsSeen) {
    upload(kAuthor, "p1.jpg");
    upload(kAuthor, "t1.png");
    ASSERT_EQ(as(kAuthor, verb::post, "/moment/rule/4/0")["code"], 200);
    auto open = publish(kAuthor, 0);
    auto onlyListed = publish(kAuthor, 2, {kListed});
    std::map<std::int64_t, std::int64_t> commentOn;
    for (auto id : {open, onlyListed}) commentOn[id] = comment(kAuthor, id, "第一")["data"].get<std::int64_t>();

    struct Case {
        int who;
        std::int64_t moment;
    } refused[] = {{kUnlisted, onlyListed}, {kBlocked, open}, {kStranger, open}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.who);
        auto commented = comment(c.who, c.moment, "看不到也要评论");
        EXPECT_NE(commented["code"], 200);
        EXPECT_EQ(message(commented), "朋友圈不存在或已删除");
        EXPECT_NE(
            as(c.who, verb::post, "/comment/praise/" + std::to_string(c.moment), {{"momentId", c.moment}})["code"],
            200);
        EXPECT_NE(as(c.who, verb::get, "/comment/" + std::to_string(commentOn[c.moment]))["code"], 200);
    }
    // Praises count in this list as well, so one entry means that neither the refused comments nor
    // the refused praises were stored.
    EXPECT_EQ(commentList(kAuthor, open).size(), 1u);
    EXPECT_EQ(commentList(kAuthor, onlyListed).size(), 1u);
    EXPECT_EQ(as(kListed, verb::get, "/comment/" + std::to_string(commentOn[onlyListed]))["code"], 200);

    EXPECT_EQ(message(comment(kListed, open, " \n ")), "内容不能为空");
    auto praise = as(kListed, verb::post, "/comment/praise/" + std::to_string(open), {{"momentId", open}});
    ASSERT_EQ(praise["code"], 200);
    // Praising again returns the same data and adds nothing. Below, the author's comment and one
    // praise make 1 + 1 = 2 entries; the blank comment and the second praise leave no trace.
    auto again = as(kListed, verb::post, "/comment/praise/" + std::to_string(open), {{"momentId", open}});
    EXPECT_EQ(again["data"], praise["data"]);
    EXPECT_EQ(commentList(kAuthor, open).size(), 2u);
}

TEST_F(MomentsTest, OnlyAuthorsDeleteAndACommentWithRepliesStaysAsAPlaceholder) {
    upload(kAuthor, "p1.jpg");
    upload(kAuthor, "t1.png");
    auto id = publish(kAuthor, 0);
    auto first = comment(kListed, id, "沙发")["data"].get<std::int64_t>();
    auto reply = comment(kUnlisted, id, "回复你", first)["data"].get<std::int64_t>();
    auto other = comment(kListed, id, "再来")["data"].get<std::int64_t>();

    EXPECT_EQ(message(as(kUnlisted, verb::delete_, "/comment/" + std::to_string(first))), "只能删除自己的评论");
    EXPECT_EQ(message(as(kListed, verb::delete_, "/moment/" + std::to_string(id))), "只能删除自己的朋友圈");

    ASSERT_EQ(as(kListed, verb::delete_, "/comment/" + std::to_string(first))["code"], 200);
    // The comment was written by kListed, so the author of a moment may also remove what others
    // wrote under it.
    ASSERT_EQ(as(kAuthor, verb::delete_, "/comment/" + std::to_string(other))["code"], 200);
    std::map<std::int64_t, int> deleted;
    for (const auto& c : commentList(kAuthor, id)) deleted[c["id"].get<std::int64_t>()] = c["deleted"].get<int>();
    // The comment without replies is gone from the list. The first one keeps its entry with
    // deleted set to 1, so that the reply still has its parent.
    EXPECT_EQ(deleted, (std::map<std::int64_t, int>{{first, 1}, {reply, 0}}));
    EXPECT_EQ(message(comment(kAuthor, id, "回复已删除的", first)), "评论不存在或已删除");

    ASSERT_EQ(as(kAuthor, verb::delete_, "/moment/" + std::to_string(id))["code"], 200);
    EXPECT_NE(as(kAuthor, verb::get, "/moment/" + std::to_string(id))["code"], 200);
    EXPECT_NE(as(kAuthor, verb::get, "/comment/" + std::to_string(reply))["code"], 200);
    ASSERT_EQ(offline(kListed, "501").size(), 1u);
    EXPECT_EQ(offline(kListed, "501")[0]["sender"], std::to_string(id));
}

TEST_F(MomentsTest, TheAuthorAndTheOneRepliedToAreToldLive) {
    upload(kAuthor, "p1.jpg");
    upload(kAuthor, "t1.png");
    // Bound before anything is published, so the comment arrives over this connection. It has to
    // be the first message read, so publishing must not push to the author's own device.
    PushClient authorPush(port());
    ASSERT_EQ(authorPush.bindAndWait("3", token(kAuthor), "device-author"), "200");
    auto id = publish(kAuthor, 0);
    auto first = comment(kListed, id, "沙发")["data"].get<std::int64_t>();

    auto live = authorPush.nextMessage();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->action(), "502");
    EXPECT_EQ(live->sender(), std::to_string(id));
    EXPECT_EQ(live->content(), std::to_string(first));
    EXPECT_EQ(live->extra(), "3");

    auto reply = comment(kUnlisted, id, "回复你", first)["data"].get<std::int64_t>();
    auto toReplied = offline(kListed, "502");
    ASSERT_EQ(toReplied.size(), 1u);
    EXPECT_EQ(toReplied[0]["content"], std::to_string(reply));
    EXPECT_EQ(toReplied[0]["title"], "1");

    ASSERT_EQ(as(kUnlisted, verb::delete_, "/comment/" + std::to_string(reply))["code"], 200);
    // The author's connection is still open, yet the notice must be found by the offline lookup.
    // The one who deleted the comment gets none.
    auto removed = offline(kAuthor, "503");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["content"], std::to_string(reply));
    EXPECT_EQ(removed[0]["title"], "2");
    EXPECT_TRUE(offline(kUnlisted, "503").empty());
}

TEST_F(MomentsTest, BadPostsAreRefusedWithTheirReasonAndNothingIsStored) {
    upload(kAuthor, "p1.jpg");
    upload(kAuthor, "t1.png");
    // Neither file is uploaded, yet the case that mixes this video with a picture expects the
    // message about mixing. That check therefore has to come before the one for missing files.
    json video{{"bucket", "zuno-moment-space"}, {"video", "v.mp4"}, {"image", "c.png"}};
    json tenPictures = json::array();
    for (int i = 0; i < 10; ++i) tenPictures.push_back(picture());
    // The limits are probed right at the edge: ten pictures against nine, 2001 characters against
    // 2000. User 5 exists but is neither friend nor colleague of the author, so a list naming 5 is
    // refused.
    struct Case {
        json moment;
        std::string message;
    } cases[] = {
        {{{"type", 3}, {"visibleType", 0}, {"text", ""}}, "不能发表空内容哟!"},
        {{{"type", 3}, {"visibleType", 0}, {"text", " \n "}}, "不能发表空内容哟!"},
        {{{"type", 4}, {"visibleType", 0}, {"content", json::array({picture(), video}).dump()}},
         "图片和视频不能一起上传"},
        {{{"type", 4}, {"visibleType", 0}, {"content", tenPictures.dump()}}, "最多只能上传9张图片"},
        {{{"type", 0}, {"visibleType", 0}, {"content", picture("missing.jpg").dump()}},
         "图片或视频未上传成功，请重新上传"},
        {{{"type", 1}, {"visibleType", 0}, {"content", json{{"link", "word"}, {"title", "t"}}.dump()}},
         "请填入正确的链接!"},
        {{{"type", 1}, {"visibleType", 0}, {"content", json{{"link", "javascript:alert(1)"}}.dump()}},
         "请填入正确的链接!"},
        {{{"type", 3}, {"visibleType", 2}, {"text", "x"}, {"metadata", "{}"}}, "没有选择好友!"},
        {{{"type", 3}, {"visibleType", 3}, {"text", "x"}, {"metadata", json{{"visibleList", {5}}}.dump()}},
         "只能选择好友或同事"},
        {{{"type", 7}, {"visibleType", 0}, {"text", "x"}}, "参数错误：type"},
        {{{"type", 3}, {"visibleType", 0}, {"text", std::string(2001, 'x')}}, "内容不能超过2000个字"},
    };
    for (const auto& c : cases) {
        auto answer = post(kAuthor, c.moment);
        EXPECT_NE(answer["code"], 200) << c.moment;
        EXPECT_EQ(message(answer), c.message) << c.moment;
    }
    EXPECT_EQ(page(kAuthor, kAuthor), Ids{});
    EXPECT_TRUE(offline(kListed, "500").empty());

    // A link without a scheme is accepted and comes back as it was sent, while a bare word and a
    // javascript link were refused above.
    auto link = post(
        kAuthor,
        {{"type", 1}, {"visibleType", 0}, {"content", json{{"link", "example.com/a?b=1"}, {"title", "示例"}}.dump()}});
    ASSERT_EQ(link["code"], 200) << link;
    auto shown = as(kListed, verb::get, "/moment/" + std::to_string(link["data"].get<std::int64_t>()))["data"];
    EXPECT_EQ(json::parse(shown["content"].get<std::string>())["link"], "example.com/a?b=1");
}

TEST_F(MomentsTest, TheTimelineComesInPagesNewestFirst) {
    // The texts run from 0 to 24. With 20 to a page, page 0 holds 24 down to 5 and page 1 holds 4
    // down to 0, so index 4 there is the oldest. The exact sizes also need kListed's timeline to
    // start out empty, so demo moments visible to this user would break them.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(post(kAuthor, {{"type", 3}, {"visibleType", 0}, {"text", std::to_string(i)}})["code"], 200);
    auto first = as(kListed, verb::get, "/moment/timeline/0");
    auto second = as(kListed, verb::get, "/moment/timeline/1");
    EXPECT_EQ(first["data"].size(), 20u);
    EXPECT_EQ(second["data"].size(), 5u);
    EXPECT_EQ(first["data"][0]["text"], "24");
    EXPECT_EQ(second["data"][4]["text"], "0");
    EXPECT_EQ(first["page"]["countPage"], 2);
    EXPECT_EQ(second["page"]["currentPage"], 1);
}
