// Admin routes that change a group from outside; its members are told as for any change.
#include "api/admin.hpp"
#include "api/input.hpp"
#include "api/views.hpp"
#include "crypto/crypto.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Counted in characters by utf8Length, while kMaxWebhook below is compared with the size in bytes.
constexpr std::size_t kMaxRobotName = 30;
constexpr std::size_t kMaxWebhook = 1024;

// A path on this service or an http(s) address.
bool usableWebhook(const std::string& url) {
    return url.size() <= kMaxWebhook && validUtf8(url) &&
           (url.starts_with("/") || url.starts_with("http://") || url.starts_with("https://"));
}

// {name, webhook}: a robot joins the group; the members refetch its robot list.
http::Response addRobot(Context& ctx, http::Request& r) {
    auto version = r.raw.version();
    auto groupId = idParam(r.params.at("id"), "id");
    auto group = ctx.store.group(groupId);
    if (!group) return respond(fail(kNotFound, "群组不存在"), version);
    auto body = parseObject(r.raw.body());
    auto name = stringField(body, "name", false);
    // UTF-8 validity is tested before the length, so utf8Length sees only well-formed text.
    if (name.empty() || !validUtf8(name) || utf8Length(name) > kMaxRobotName)
        return respond(fail(kRefused, "机器人名称不能为空且不能超过30个字"), version);
    auto webhook = stringField(body, "webhook", false);
    if (!usableWebhook(webhook)) return respond(fail(kRefused, "机器人地址无效"), version);

    auto now = util::nowMs();
    // The robot takes the group owner's user id as its uid, whoever sent the request.
    store::Robot robot{.groupId = groupId,
                       .uid = group->ownerId,
                       .name = name,
                       .uuid = crypto::randomHex(16),
                       .webhook = webhook,
                       .createTime = now};
    // One record serves as the template: its id and timestamp are shared by the entries, and only
    // the receiver changes in the loop below.
    store::PushRecord record{.id = ctx.store.nextId(),
                             .action = push::action::kGroupRobotAdded,
                             .sender = std::to_string(groupId),
                             .timestamp = now};
    std::vector<store::InboxEntry> entries;
    for (const auto& m : ctx.store.members(groupId)) {
        record.receiver = std::to_string(m.userId);
        entries.push_back({m.userId, record});
    }
    // The robot and the inbox entries go to the store in one call, before any live push. The other
    // order would let a notified member refetch a robot list that still lacks the robot.
    ctx.store.changeGroup({.groupId = groupId, .robot = robot}, entries);
    for (const auto& e : entries) ctx.notifier.sendLive(e.userId, e.record);
    // The local robot was never given an id, so the stored row is read back by its uuid for the
    // answer.
    return respond(ok(robotView(*ctx.store.robotByUuid(robot.uuid), ctx.options.publicUrl)), version);
}

}  // namespace

void registerAdminGroupRoutes(Routes& routes) {
    Context& ctx = routes.context();
    routes.raw(verb::post, "/admin/groups/{id}/robots", [&ctx](http::Request& r) -> http::Response {
        // Checked before the group is looked up or the body parsed, so a request without the token
        // gets neither a 404 nor a validation text.
        if (auto refusal = refuseWithoutAdminToken(ctx, r)) return std::move(*refusal);
        return addRobot(ctx, r);
    });
}

}  // namespace lumo::api
