// Moment routes: who may see whose moments, and a user's picture gallery.

#include "api/context.hpp"
#include "api/input.hpp"
#include "api/relations.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Reads and checks the rule named in the path. Adding and removing both go through it, so the two
// accept exactly the same targets and types.
store::MomentRule ruleOf(Context& ctx, const Call& call) {
    auto target = idParam(call.request.params.at("targetId"), "targetId");
    const auto& type = call.request.params.at("type");
    if (type != "0" && type != "1") throw BadInput("参数错误：type");
    if (target == call.uid()) throw BadInput("不能对自己设置朋友圈权限");
    if (!ctx.store.userById(target)) throw BadInput("用户不存在");
    // The type was limited to "0" and "1" above, so whatever is not "0" here means kMomentIgnored.
    return {target, type == "0" ? store::kMomentBlacked : store::kMomentIgnored};
}

}  // namespace

void registerMomentRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::post, "/moment/rule/{targetId}/{type}", [&ctx](Call& call) {
        // ruleOf throws on a bad parameter before the store is changed.
        ctx.store.addMomentRule(call.uid(), ruleOf(ctx, call));
        return ok();
    });
    routes.authed(verb::delete_, "/moment/rule/{targetId}/{type}", [&ctx](Call& call) {
        ctx.store.removeMomentRule(call.uid(), ruleOf(ctx, call));
        return ok();
    });

    // No moments are kept yet, so every gallery one may see is empty.
    routes.authed(verb::get, "/moment/gallery/{uid}", [&ctx](Call& call) {
        auto owner = idParam(call.request.params.at("uid"), "uid");
        auto user = ctx.store.userById(owner);
        if (!user || user->disabled) return fail(kNotFound, "用户不存在");
        // The owner is let through first, since canMessage is false for two equal ids and would
        // refuse users their own gallery.
        if (owner != call.uid() && !canMessage(ctx.store, call.uid(), owner))
            return fail(kRefused, "只能查看好友和同事的朋友圈");
        return ok(json::array());
    });
}

}  // namespace lumo::api
