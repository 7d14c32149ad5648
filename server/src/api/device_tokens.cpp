// Remembered sign-in: a token the service issues for one device of a user,
// kept by that device in place of any password. The service stores its hash
// only; sign-out, the next web device of the account and the user revoke it.
#include "api/context.hpp"
#include "api/input.hpp"
#include "api/views.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

std::string deviceField(const json& body) {
    auto deviceId = stringField(body, "deviceId");
    if (deviceId.size() > 128) throw BadInput("设备信息无效");
    return deviceId;
}

}  // namespace

void registerDeviceTokenRoutes(Routes& routes) {
    Context& ctx = routes.context();

    // Issued right after a sign-in that asked to be remembered; replaces the device's earlier one.
    routes.authed(verb::post, "/user/device-token", [&ctx](Call& call) {
        auto deviceId = deviceField(call.body());
        auto token = crypto::randomHex(32);
        ctx.store.saveDeviceToken(call.uid(), deviceId, crypto::tokenHash(token));
        return ok(json{{"deviceToken", token}});
    });

    routes.authed(verb::delete_, "/user/device-token", [&ctx](Call& call) {
        auto deviceId = call.request.queryValue("deviceId");
        if (deviceId.empty() || deviceId.size() > 128) return fail(kRefused, "设备信息无效");
        ctx.store.revokeDeviceToken(call.uid(), deviceId);
        return ok();
    });

    // Answers like "/user/login"; the new session belongs to that device from the start.
    routes.open(verb::post, "/user/login/device", [&ctx](http::Request& r) {
        auto body = parseObject(r.raw.body());
        auto telephone = stringField(body, "telephone");
        auto deviceId = deviceField(body);
        auto tokenHash = crypto::tokenHash(stringField(body, "deviceToken"));
        auto user = ctx.store.userByTelephone(telephone);
        auto owner = ctx.store.deviceTokenUser(deviceId, tokenHash);
        if (!user || !owner || *owner != user->id) return fail(kDenied, "登录已失效，请输入密码");
        if (user->disabled) return fail(kDenied, "账号已被禁用");
        auto token = crypto::randomHex(32);
        auto sessionHash = crypto::tokenHash(token);
        ctx.store.createSession(sessionHash, user->id);
        ctx.store.bindSessionDevice(sessionHash, deviceId, "");
        auto answer = ok(userView(*user, true));
        answer.token = token;
        return answer;
    });
}

}  // namespace lumo::api
