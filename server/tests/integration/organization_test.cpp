/*
 * Changes an organization through the admin routes of a demo server and checks what its members
 * and outsiders see of it. One test applies a chain of valid changes and, after each, reads the
 * event from the push connections and the new state from 李四's account data. The other sends
 * requests that must fail and compares state and events with a snapshot taken before them. Events
 * are recognised by an action starting with "4", and the offline lists serve as the complete
 * record of who was told what.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// Demo organization 1: 张三 (1) leads 研发部 (1), 李四 (2) is in 产品部 (2); 王五 (3)
// and 赵六 (4) belong to none. 前端组 is 4, 后端组 5, 测试组 7, 市场部 9.
constexpr const char* kAdmin = "org-admin";

class OrganizationTest : public testing::Test {
protected:
    TempDir data_;
    ServerProcess server_{{"--demo", "--admin-token", kAdmin}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // Sends the admin token with every request, and `{}` as the body when the caller gives none.
    // The result is the answer's envelope, so callers see `code`, `message` and `data` but not the
    // HTTP status.
    json admin(verb method, const std::string& target, const json& body = json::object()) {
        auto r = httpRequest(port(), method, target, body.dump(), {{"x-admin-token", kAdmin}});
        return r.envelope();
    }
    // A missing `organization` key becomes JSON null, which is how the tests recognise a user who
    // belongs to none.
    json organizationOf(const std::string& token) {
        return call(port(), verb::get, "/account/data/second", token)["data"].value("organization", json());
    }
    // The pointer leads into the caller's JSON and is valid only as long as that value lives, so
    // pass a named object, not a temporary. Null means that the user is not listed.
    static const json* memberOf(const json& organization, std::int64_t uid) {
        for (const auto& m : organization["memberList"])
            if (m["uid"] == uid) return &m;
        return nullptr;
    }
    static const json* departmentNamed(const json& organization, const std::string& name) {
        for (const auto& d : organization["departmentList"])
            if (d["name"] == name) return &d;
        return nullptr;
    }
    // Collects the actions in the order of the offline list and acknowledges nothing, so a later
    // call can be compared with an earlier one.
    std::vector<std::string> organizationEvents(const std::string& token) {
        std::vector<std::string> actions;
        auto offline = call(port(), verb::get, "/message/lookup/offline", token);
        for (const auto& m : offline["data"])
            if (m["action"].get<std::string>().starts_with("4")) actions.push_back(m["action"]);
        return actions;
    }
};

// The next organization event on this connection.
std::optional<com::quorvix::plat::sdk::web::model::Message> nextOrgEvent(PushClient& push) {
    // Messages of other kinds are read and dropped on the way. The loop ends without a result as
    // soon as nextMessage has nothing to give.
    while (auto m = push.nextMessage())
        if (m->action().starts_with("4")) return m;
    return std::nullopt;
}

}  // namespace

TEST_F(OrganizationTest, EachChangeReachesEveryMemberAndTheOneItConcerns) {
    auto li = login(port(), "13800000002");
    auto wang = login(port(), "13800000003");
    auto zhao = login(port(), "13800000004");
    // 赵六 gets no connection: he is checked at the end through his offline list alone.
    PushClient liPush(port()), wangPush(port());
    // Both connections must be bound before the first change, or its event could be sent while
    // nobody is listening and the first case would fail.
    ASSERT_EQ(liPush.bindAndWait("2", li.token, "li"), "200");
    ASSERT_EQ(wangPush.bindAndWait("3", wang.token, "wang"), "200");

    struct Case {
        const char* what;
        verb method;
        std::string target;
        json body;
        const char* action;
        bool wangHears;  // 王五 is the member concerned, or is a member at the time
        // Receives the organization as 李四 sees it after the change, plus the admin answer, which
        // the added department needs to compare its new id.
        std::function<void(const json& organization, const json& answer)> check;
    };
    // The order matters, as each case builds on those before it. 王五 joins department 4, moves to 5
    // and must still be in 5 after the change of title alone; he leads the new department while
    // still a member, and is removed before the last rename.
    const std::vector<Case> cases = {
        {"add 王五 to 前端组",
         verb::post,
         "/admin/departments/4/members",
         {{"uid", 3}, {"title", "实习生"}},
         "400",
         true,
         [](const json& org, const json&) {
             auto m = memberOf(org, 3);
             ASSERT_TRUE(m);
             EXPECT_EQ((*m)["departmentId"], 4);
             EXPECT_EQ((*m)["title"], "实习生");
         }},
        {"move 王五 to 后端组 as engineer",
         verb::post,
         "/admin/members/3/move",
         {{"departmentId", 5}, {"title", "后端工程师"}},
         "402",
         true,
         [](const json& org, const json&) {
             auto m = memberOf(org, 3);
             ASSERT_TRUE(m);
             EXPECT_EQ((*m)["departmentId"], 5);
             EXPECT_EQ((*m)["title"], "后端工程师");
         }},
        {"new title only",
         verb::post,
         "/admin/members/3/move",
         {{"title", "高级工程师"}},
         "402",
         true,
         [](const json& org, const json&) {
             auto m = memberOf(org, 3);
             ASSERT_TRUE(m);
             EXPECT_EQ((*m)["departmentId"], 5);
             EXPECT_EQ((*m)["title"], "高级工程师");
         }},
        {"rename 测试组",
         verb::post,
         "/admin/departments/7/name",
         {{"name", "质量保障组"}},
         "403",
         true,
         [](const json& org, const json&) {
             EXPECT_TRUE(departmentNamed(org, "质量保障组"));
             EXPECT_FALSE(departmentNamed(org, "测试组"));
         }},
        {"add 活动组 under 市场部",
         verb::post,
         "/admin/organizations/1/departments",
         {{"name", "活动组"}, {"parentId", 9}, {"leaderUid", 3}},
         "404",
         true,
         [](const json& org, const json& answer) {
             auto d = departmentNamed(org, "活动组");
             ASSERT_TRUE(d);
             EXPECT_EQ((*d)["id"], answer["data"]);
             EXPECT_EQ((*d)["parentId"], 9);
             EXPECT_EQ((*d)["leaderUid"], 3);
         }},
        {"remove 王五", verb::delete_, "/admin/members/3", json::object(), "401", true,
         [](const json& org, const json&) { EXPECT_FALSE(memberOf(org, 3)); }},
        {"rename 前端组 once 王五 left",
         verb::post,
         "/admin/departments/4/name",
         {{"name", "大前端组"}},
         "403",
         false,
         [](const json& org, const json&) { EXPECT_TRUE(departmentNamed(org, "大前端组")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = admin(c.method, c.target, c.body);
        ASSERT_EQ(answer["code"], 200) << answer;
        // Each case takes exactly one organization event from a connection that should hear it.
        // This keeps event and case in step: an extra event would turn up in the next case and
        // fail there if its action differs.
        auto heard = nextOrgEvent(liPush);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->action(), c.action);
        EXPECT_EQ(heard->sender(), "1");
        if (c.wangHears) {
            auto wangHeard = nextOrgEvent(wangPush);
            ASSERT_TRUE(wangHeard);
            EXPECT_EQ(wangHeard->action(), c.action);
        }
        // A failed ASSERT inside the check returns from that lambda only. The failure is recorded
        // under the case's trace, but the loop goes on.
        c.check(organizationOf(li.token), answer);
    }
    // The last event went to members only: 王五 had left, and 赵六 never belonged.
    EXPECT_EQ(organizationEvents(wang.token), (std::vector<std::string>{"400", "402", "402", "403", "404", "401"}));
    EXPECT_TRUE(organizationEvents(zhao.token).empty());
    EXPECT_TRUE(organizationOf(wang.token).is_null());
}

TEST_F(OrganizationTest, BadChangesAreRefusedInChineseAndChangeNothing) {
    auto other = admin(verb::post, "/admin/organizations", {{"name", "另一家公司"}});
    ASSERT_EQ(other["code"], 200) << other;
    auto otherId = other["data"].get<std::int64_t>();
    auto otherDept =
        admin(verb::post, "/admin/organizations/" + std::to_string(otherId) + "/departments", {{"name", "总部"}});
    ASSERT_EQ(otherDept["code"], 200) << otherDept;
    // A department that exists but lies in the other organization. It separates "does not belong
    // here" from "does not exist", for which the cases use id 999.
    auto foreign = otherDept["data"].get<std::int64_t>();

    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    // Taken after the second organization was set up and before the first refused request, so any
    // later difference comes from the cases.
    auto before = organizationOf(zhang.token);
    auto eventsBefore = organizationEvents(li.token);

    struct Case {
        verb method;
        std::string target;
        json body;
        const char* message;
    };
    // Each request has one thing wrong with it. The long title has 51 * 3 = 153 characters, over
    // the 50 its message names. Adding 张三 to the foreign department fails because membership in
    // organization 1 already rules out a second one.
    const std::vector<Case> cases = {
        {verb::post, "/admin/departments/4/members", {{"uid", 9999}}, "用户不存在"},
        {verb::post, "/admin/departments/999/members", {{"uid", 3}}, "部门不存在"},
        {verb::post, "/admin/departments/4/members", {{"uid", 2}, {"title", "重复"}}, "该用户已是组织成员"},
        {verb::post, "/admin/departments/" + std::to_string(foreign) + "/members", {{"uid", 1}}, "该用户已是组织成员"},
        {verb::post,
         "/admin/departments/4/members",
         {{"uid", 3}, {"title", std::string(51 * 3, 'x')}},
         "职位不能超过50个字"},
        {verb::post, "/admin/members/3/move", {{"departmentId", 4}}, "该用户不是组织成员"},
        {verb::post, "/admin/members/1/move", {{"departmentId", foreign}}, "部门不属于该成员的组织"},
        {verb::post, "/admin/members/1/move", {{"departmentId", 999}}, "部门不存在"},
        {verb::delete_, "/admin/members/4", json::object(), "该用户不是组织成员"},
        {verb::delete_, "/admin/members/9999", json::object(), "用户不存在"},
        {verb::post, "/admin/departments/4/name", {{"name", ""}}, "部门名称不能为空"},
        {verb::post, "/admin/departments/999/name", {{"name", "新名字"}}, "部门不存在"},
        {verb::post,
         "/admin/organizations/1/departments",
         {{"name", "错位"}, {"parentId", foreign}},
         "上级部门不属于该组织"},
        {verb::post,
         "/admin/organizations/1/departments",
         {{"name", "无主"}, {"leaderUid", 4}},
         "主管不是该组织的成员"},
        {verb::post, "/admin/organizations/999/departments", {{"name", "无处"}}, "组织不存在"},
        {verb::post, "/admin/departments/4/members", {{"title", "无人"}}, "缺少参数：uid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.body.dump());
        auto answer = admin(c.method, c.target, c.body);
        EXPECT_NE(answer["code"], 200);
        EXPECT_EQ(answer["message"], c.message);
    }
    // The error messages alone would not show a change that was made before the refusal; these two
    // comparisons do.
    EXPECT_EQ(organizationOf(zhang.token), before);
    EXPECT_EQ(organizationEvents(li.token), eventsBefore);
    // Without the token header the refusal is the HTTP status itself, so this goes through
    // httpRequest and not through admin.
    EXPECT_EQ(httpRequest(port(), verb::post, "/admin/departments/4/name", R"({"name":"x"})").status, 403u);
}
