/*
 * Wraps route handlers so that the router can run them: a handler returns an Envelope or throws,
 * and the wrapper turns either into an HTTP response in the request's own version. Signed-in
 * routes first pass through authenticate, which builds the Call the handler receives or a ready
 * refusal. Raw handlers return their own response but share the same exception handling.
 */
#include "api/context.hpp"

#include <iostream>

#include "api/input.hpp"

namespace lumo::api {

// Parses the request text again on each call, so handlers keep the result in a local.
json Call::body() const { return parseObject(request.raw.body()); }

namespace {

template <typename F>
http::Response guarded(const http::Request& request, F&& run) {
    // Only BadInput and JSON errors become envelopes, both with HTTP status 200; any other
    // exception passes on to the router's caller.
    try {
        return run();
    } catch (const BadInput& e) {
        return respond(fail(e.code, e.what()), request.raw.version());
    } catch (const json::exception& e) {
        return respond(fail(kRefused, "请求数据格式错误"), request.raw.version());
    }
}

}  // namespace

Authentication authenticate(Context& context, http::Request& request) {
    auto version = request.raw.version();
    auto token = request.header("access-token");
    if (token.empty()) return {{}, respond(fail(kSignedOut, "请先登录"), version, http::bhttp::status::unauthorized)};
    auto hash = crypto::tokenHash(token);
    auto session = context.store.session(hash);
    // An unknown and a revoked session get the same answer, as does a session whose user is gone.
    // The disabled test comes last because it needs the user.
    if (!session || session->revoked)
        return {{}, respond(fail(kSignedOut, "登录已失效，请重新登录"), version, http::bhttp::status::unauthorized)};
    auto user = context.store.userById(session->userId);
    if (!user)
        return {{}, respond(fail(kSignedOut, "登录已失效，请重新登录"), version, http::bhttp::status::unauthorized)};
    if (user->disabled) return {{}, respond(fail(kDenied, "账号已被禁用"), version, http::bhttp::status::forbidden)};
    return {Call{request, std::move(*user), std::move(*session), std::move(hash)}, {}};
}

void Routes::open(http::bhttp::verb method, std::string_view pattern, std::function<Envelope(http::Request&)> handler,
                  http::Router::Work work) {
    router_.add(
        method, pattern,
        [handler = std::move(handler)](http::Request& request) -> http::Response {
            return guarded(request,
                           [&]() -> http::Response { return respond(handler(request), request.raw.version()); });
        },
        work);
}

void Routes::authed(http::bhttp::verb method, std::string_view pattern, http::Router::Work work,
                    std::function<Envelope(Call&)> handler) {
    router_.add(
        method, pattern,
        [&context = context_, handler = std::move(handler)](http::Request& request) -> http::Response {
            auto auth = authenticate(context, request);
            // The refusal is already a complete response with its 401 or 403 status, so it is
            // returned as it is and the handler never runs.
            if (!auth.call) return std::move(*auth.refusal);
            return guarded(request,
                           [&]() -> http::Response { return respond(handler(*auth.call), request.raw.version()); });
        },
        work);
}

void Routes::raw(http::bhttp::verb method, std::string_view pattern, http::Handler handler) {
    router_.add(method, pattern, [handler = std::move(handler)](http::Request& request) -> http::Response {
        return guarded(request, [&]() -> http::Response { return handler(request); });
    });
}

}  // namespace lumo::api
