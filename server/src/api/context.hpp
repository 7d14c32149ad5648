/*
 * Defines what the route handlers share. A Context bundles the services, Routes binds handlers to
 * the HTTP router, and each signed-in request reaches its handler as a Call. Registration
 * functions take a Routes, fetch its Context and add their handlers; failed validation leaves a
 * handler as a BadInput exception, which the wrappers answer.
 */
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "api/call_registry.hpp"
#include "api/envelope.hpp"
#include "api/guards.hpp"
#include "app/notifier.hpp"
#include "app/options.hpp"
#include "app/revocation.hpp"
#include "crypto/crypto.hpp"
#include "files/object_store.hpp"
#include "http/router.hpp"
#include "push/hub.hpp"
#include "store/store.hpp"

namespace lumo::api {

// What route handlers work with.
struct Context {
    // The services are held by reference and must outlive the Context; only uploadSecret and
    // updateKey are its own values.
    store::Store& store;
    push::Hub& hub;
    app::Notifier& notifier;
    app::Revocation& revocation;
    const crypto::PasswordHasher& passwords;
    Guards& guards;
    const app::Options& options;
    files::ObjectStore& objects;
    std::string uploadSecret;
    crypto::SigningKey updateKey;
    CallRegistry& calls;
};

// A validation failure: answered with HTTP 200 and this Chinese text.
struct BadInput : std::runtime_error {
    // The message travels in what() and reaches the client through fail, so it must be fit to
    // show. The code goes into the envelope, not into the HTTP status.
    explicit BadInput(const std::string& message, int code = kRefused) : std::runtime_error(message), code(code) {}
    int code;
};

// An authenticated request.
struct Call {
    // A reference, so a Call must not be kept beyond its request. The user and session are values
    // read during authentication and don't follow later changes in the store.
    http::Request& request;
    store::User user;
    store::Session session;
    std::string tokenHash;

    store::Id uid() const { return user.id; }
    json body() const;  // the JSON object body, or BadInput
};

// Keeps references to the router and the context, and the handlers added by authed refer to that
// context too, so it must live as long as the router can run them.
class Routes {
public:
    Routes(http::Router& router, Context& context) : router_(router), context_(context) {}

    void open(http::bhttp::verb method, std::string_view pattern, std::function<Envelope(http::Request&)> handler,
              http::Router::Work work = http::Router::Work::Quick);
    // Shorthand for quick work. Routes that need another kind of work name it before the handler.
    void authed(http::bhttp::verb method, std::string_view pattern, std::function<Envelope(Call&)> handler) {
        authed(method, pattern, http::Router::Work::Quick, std::move(handler));
    }
    void authed(http::bhttp::verb method, std::string_view pattern, http::Router::Work work,
                std::function<Envelope(Call&)> handler);
    // Handlers that build their own HTTP answer (files).
    void raw(http::bhttp::verb method, std::string_view pattern, http::Handler handler);

    Context& context() { return context_; }

private:
    http::Router& router_;
    Context& context_;
};

// The session behind the request's "access-token", or the HTTP 401/403 answer.
struct Authentication {
    // authenticate fills exactly one of the two: call on success, refusal otherwise. Test call
    // before using either.
    std::optional<Call> call;
    std::optional<http::StringResponse> refusal;
};
Authentication authenticate(Context& context, http::Request& request);

void registerAccountRoutes(Routes& routes);
void registerDeviceTokenRoutes(Routes& routes);
void registerFriendRoutes(Routes& routes);
void registerGroupRoutes(Routes& routes);
void registerMomentRoutes(Routes& routes);
void registerCommentRoutes(Routes& routes);
void registerMessageRoutes(Routes& routes);
void registerCallRoutes(Routes& routes);
void registerGroupCallRoutes(Routes& routes);
// Ends what lapsed in the call registry by now, and tells whom it concerns.
void expireCalls(Context& context, std::int64_t now);
void registerFileRoutes(Routes& routes);
void registerStickerRoutes(Routes& routes);
void registerUpdateRoutes(Routes& routes);
void registerAdminRoutes(Routes& routes);
void registerDemoWebhookRoutes(Routes& routes);
void registerOfficialRoutes(Routes& routes);
void registerNoteRoutes(Routes& routes);

}  // namespace lumo::api
