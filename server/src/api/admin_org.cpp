// Admin routes that change an organization; every change reaches all of its members.
#include <functional>
#include <set>

#include "api/admin.hpp"
#include "api/input.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Shared by organization names, department names and member titles; counted in characters, not
// bytes.
constexpr std::size_t kMaxNameLength = 50;

// Reads a text field and enforces the length limit; `what` is the Chinese field name that opens
// the error text. With `required` false an empty text passes, which is how a title may be blank.
std::string boundedText(const json& body, const char* key, bool required, const char* what) {
    auto text = stringField(body, key, required);
    if (required && text.empty()) throw BadInput(std::string(what) + "不能为空");
    if (utf8Length(text) > kMaxNameLength)
        throw BadInput(std::string(what) + "不能超过" + std::to_string(kMaxNameLength) + "个字");
    return text;
}

// Turns a missing row into a thrown kNotFound, so callers can use the result without a check. The
// throw ends up as an envelope in the guard that Routes::raw puts around the handler.
store::Department existingDepartment(Context& ctx, store::Id id) {
    auto department = ctx.store.department(id);
    if (!department) throw BadInput("部门不存在", kNotFound);
    return *department;
}

store::User existingUser(Context& ctx, store::Id id) {
    auto user = ctx.store.userById(id);
    if (!user) throw BadInput("用户不存在", kNotFound);
    return *user;
}

// A set, so that announce can merge it with an earlier membership and still notify each user once.
std::set<store::Id> memberIds(Context& ctx, store::Id organizationId) {
    std::set<store::Id> ids;
    for (const auto& m : ctx.store.departmentMembers(organizationId)) ids.insert(m.uid);
    return ids;
}

// Everyone who was or is a member hears of the change: a removed member learns
// that the directory is gone, a new one that it is there.
void announce(Context& ctx, store::Id organizationId, std::set<store::Id> before, const char* action,
              store::Id changed) {
    // Read after the store change, so `before` needs filling only when someone has left. Example:
    // members {1,2,3}, user 2 is removed, `before` is {1,2,3} and the current set {1,3}; the merge
    // gives {1,2,3} and user 2 is told too.
    before.merge(memberIds(ctx, organizationId));
    auto now = util::nowMs();
    // The record names the organization as sender and the changed user or department as content;
    // one timestamp is used for the whole round.
    for (auto uid : before)
        ctx.notifier.notify(uid, store::PushRecord{.action = action,
                                                   .content = std::to_string(changed),
                                                   .sender = std::to_string(organizationId),
                                                   .receiver = std::to_string(uid),
                                                   .timestamp = now});
}

using Change = std::function<Envelope(Context&, http::Request&)>;

// Wraps a Change into a router handler: token check first, then the change, then its envelope as
// the HTTP answer. The handler keeps a reference to the context, which must outlive the router.
http::Handler admin(Context& ctx, Change change) {
    return [&ctx, change = std::move(change)](http::Request& r) -> http::Response {
        if (auto refusal = refuseWithoutAdminToken(ctx, r)) return std::move(*refusal);
        return respond(change(ctx, r), r.raw.version());
    };
}

// {uid, title}: an existing user joins this department.
Envelope addMember(Context& ctx, http::Request& r) {
    // The organization is taken from the department, not from the request, so the new membership
    // cannot name a mismatched pair.
    auto department = existingDepartment(ctx, idParam(r.params.at("id"), "id"));
    auto body = parseObject(r.raw.body());
    auto user = existingUser(ctx, idField(body, "uid"));
    auto title = boundedText(body, "title", false, "职位");
    // The store decides whether the user is already a member and returns nothing if so; a separate
    // lookup here would leave a gap between check and insert.
    auto added = ctx.store.addMemberOnce(
        {.departmentId = department.id, .organizationId = department.organizationId, .uid = user.id, .title = title});
    if (!added) throw BadInput("该用户已是组织成员");
    // `before` is empty because nobody left: the current members, read after the insert, already
    // include the new one.
    announce(ctx, department.organizationId, {}, push::action::kOrgMemberAdded, user.id);
    return ok(*added);
}

// {departmentId?, title?}: another department of the same organization, another title, or both.
Envelope moveMember(Context& ctx, http::Request& r) {
    auto uid = idParam(r.params.at("uid"), "uid");
    existingUser(ctx, uid);
    auto membership = ctx.store.membershipOf(uid);
    if (!membership) throw BadInput("该用户不是组织成员");
    auto body = parseObject(r.raw.body());
    // An absent departmentId means the present department, so a body with only a title passes the
    // organization check below unchanged.
    auto departmentId = optionalIdField(body, "departmentId").value_or(membership->departmentId);
    // A move stays within one organization. Crossing over would also leave the members of the old
    // one untold, since only membership->organizationId is announced.
    if (existingDepartment(ctx, departmentId).organizationId != membership->organizationId)
        throw BadInput("部门不属于该成员的组织");
    // Absent and empty differ here: without the key the old title stays, while an empty title
    // replaces it.
    auto title = body.contains("title") ? boundedText(body, "title", false, "职位") : membership->title;
    ctx.store.moveMember(uid, departmentId, title);
    announce(ctx, membership->organizationId, {}, push::action::kOrgMemberMoved, uid);
    return ok();
}

Envelope removeMember(Context& ctx, http::Request& r) {
    auto uid = idParam(r.params.at("uid"), "uid");
    existingUser(ctx, uid);
    auto membership = ctx.store.membershipOf(uid);
    if (!membership) throw BadInput("该用户不是组织成员");
    // Must be taken before removeMember; afterwards the leaving user is no longer listed and would
    // not hear of the removal.
    auto before = memberIds(ctx, membership->organizationId);
    ctx.store.removeMember(uid);
    // `membership` is a copy from before the removal, so its organization id is still usable here.
    announce(ctx, membership->organizationId, std::move(before), push::action::kOrgMemberRemoved, uid);
    return ok();
}

// {name}
Envelope renameDepartment(Context& ctx, http::Request& r) {
    auto department = existingDepartment(ctx, idParam(r.params.at("id"), "id"));
    // boundedText throws on an empty or overlong name before the store is touched.
    auto name = boundedText(parseObject(r.raw.body()), "name", true, "部门名称");
    ctx.store.renameDepartment(department.id, name);
    announce(ctx, department.organizationId, {}, push::action::kDepartmentRenamed, department.id);
    return ok();
}

// {name, parentId?, leaderUid?}: a department at the top or under a department of this organization.
Envelope addDepartment(Context& ctx, http::Request& r) {
    auto organizationId = idParam(r.params.at("id"), "id");
    if (!ctx.store.organization(organizationId)) throw BadInput("组织不存在", kNotFound);
    auto body = parseObject(r.raw.body());
    auto name = boundedText(body, "name", true, "部门名称");
    // 0 stands for no parent, a department at the top, and skips the ownership check.
    auto parent = optionalIdField(body, "parentId").value_or(0);
    if (parent != 0 && existingDepartment(ctx, parent).organizationId != organizationId)
        throw BadInput("上级部门不属于该组织");
    auto leader = optionalIdField(body, "leaderUid").value_or(0);
    // The leader must already belong to this organization. An unknown user is answered with
    // kNotFound by existingUser, a known outsider with the default kRefused. In a new organization
    // without members, departments therefore have to be added without a leader first.
    if (leader != 0) {
        existingUser(ctx, leader);
        auto membership = ctx.store.membershipOf(leader);
        if (!membership || membership->organizationId != organizationId) throw BadInput("主管不是该组织的成员");
    }
    auto id = ctx.store.addDepartment(
        {.organizationId = organizationId, .parentId = parent, .name = name, .leaderUid = leader});
    // The id returned by the store is both the announced content and the answer's data.
    announce(ctx, organizationId, {}, push::action::kDepartmentAdded, id);
    return ok(id);
}

// {name}: an organization without departments or members yet, so nobody to tell.
Envelope addOrganization(Context& ctx, http::Request& r) {
    auto name = boundedText(parseObject(r.raw.body()), "name", true, "组织名称");
    return ok(ctx.store.createOrganization(name));
}

}  // namespace

// Handlers pass through two layers: admin checks the token, and Routes::raw around it turns a
// thrown BadInput into an envelope. The token check is part of admin, so a route added here
// without it would be open.
void registerAdminOrganizationRoutes(Routes& routes) {
    Context& ctx = routes.context();
    routes.raw(verb::post, "/admin/departments/{id}/members", admin(ctx, addMember));
    routes.raw(verb::post, "/admin/organizations", admin(ctx, addOrganization));
    routes.raw(verb::post, "/admin/organizations/{id}/departments", admin(ctx, addDepartment));
    routes.raw(verb::post, "/admin/departments/{id}/name", admin(ctx, renameDepartment));
    routes.raw(verb::post, "/admin/members/{uid}/move", admin(ctx, moveMember));
    routes.raw(verb::delete_, "/admin/members/{uid}", admin(ctx, removeMember));
}

}  // namespace lumo::api
