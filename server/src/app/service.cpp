/*
 * Wires the whole service together and answers its HTTP and WebSocket traffic. A request goes
 * through handle, which picks the calling thread or one of three worker pools from the route's
 * kind of work; answer then runs the handler or the web UI, and finish adds the common headers.
 * Uploads are streamed through a sink, and upgrades become push sessions bound to the gateway and
 * the hub. A one-second timer expires calls until shutdown cancels it.
 */
#include "app/service.hpp"

#include <iostream>

#include "api/call_events.hpp"
#include "api/context.hpp"
#include "api/upload.hpp"
#include "app/push_gateway.hpp"
#include "app/worker_pool.hpp"
#include "demo/seed.hpp"
#include "push/push_session.hpp"
#include "store/sqlite_store.hpp"
#include "update/manifest.hpp"
#include "util/clock.hpp"

namespace lumo::app {

namespace bhttp = http::bhttp;
namespace fs = std::filesystem;

// Members are built in the order of their declarations, not of the initializer list, and destroyed
// in reverse. Each one may therefore use only those declared above it: the notifier needs the
// store and the hub, and the context needs nearly all of them.
struct Service::Parts {
    Parts(const Options& options)
        : store(options.dataDir / "lumo.db"),
          objects(options.dataDir / "objects"),
          hub(push::makeInProcessHub()),
          notifier(store, *hub),
          revocation(store, *hub),
          gateway(store, *hub, revocation),
          passwords(options.lightPasswordHash ? crypto::PasswordHasher::Strength::Light
                                              : crypto::PasswordHasher::Strength::Interactive),
          guards(options.limits),
          calls(api::callSettings(options.limits)),
          context{store,
                  *hub,
                  notifier,
                  revocation,
                  passwords,
                  guards,
                  options,
                  objects,
                  uploadSecret(options.dataDir / "keys"),
                  update::loadOrCreateKey(options.dataDir / "keys"),
                  calls},
          workers(options.limits.passwordWorkers, options.limits.passwordQueue),
          storeWorkers(options.limits.storeWorkers, options.limits.storeQueue),
          outboundWorkers(options.limits.webhookWorkers, options.limits.webhookQueue) {}

    // Reads the secret back when the file exists, so it stays the same across restarts. Deleting
    // the file makes the next start create a different one.
    static std::string uploadSecret(const fs::path& keyDir) {
        auto file = keyDir / "upload-hmac.key";
        if (fs::exists(file)) return update::readFile(file);
        auto secret = crypto::randomHex(32);
        update::writeFile(file, secret, true);
        return secret;
    }

    store::SqliteStore store;
    files::ObjectStore objects;
    // Declared before the notifier, revocation and gateway, whose constructors dereference it.
    std::unique_ptr<push::Hub> hub;
    Notifier notifier;
    Revocation revocation;
    PushGateway gateway;
    crypto::PasswordHasher passwords;
    api::Guards guards;
    api::CallRegistry calls;
    api::Context context;
    // Last, so their threads stop before anything they use goes away.
    WorkerPool workers;
    WorkerPool storeWorkers;
    WorkerPool outboundWorkers;
};

namespace {

// The allowed origins are the public URL's, the desktop host's and those given with --cors-origin,
// in that order.
std::vector<std::string> clientOrigins(const Options& options) {
    // The desktop host serves the UI on its own scheme.
    std::vector<std::string> origins = {http::originOf(options.publicUrl), "lumo://app"};
    origins.insert(origins.end(), options.corsOrigins.begin(), options.corsOrigins.end());
    return origins;
}

}  // namespace

http::ServerSettings serverSettings(const Limits& limits) {
    return {.headerTimeout = std::chrono::seconds(limits.headerTimeoutSeconds),
            .bodyIdle = std::chrono::seconds(limits.bodyIdleSeconds),
            .connectionsPerAddress = limits.connectionsPerAddress};
}

// `options` is moved from first, so everything after reads `options_`. That works for `cors_`
// because `options_` is declared before it.
Service::Service(Options options, boost::asio::io_context& io)
    : options_(std::move(options)), cors_(clientOrigins(options_)), callSweep_(io) {
    // Has to precede Parts, whose constructor sets up the password hasher and may generate keys.
    crypto::initialize();
    parts_ = std::make_unique<Parts>(options_);
    if (options_.uiDir) ui_.emplace(*options_.uiDir);
    // The emptiness check keeps a restart with --demo from seeding over existing data.
    if (options_.demo && parts_->store.isEmpty()) {
        demo::seed(parts_->store, parts_->objects, parts_->passwords, options_.dataDir / "update",
                   parts_->context.updateKey);
        std::clog << "lumo-server: demo data seeded; update packages are signed with the key whose public half is "
                  << fs::absolute(options_.dataDir / "keys" / "update-signing.pub").string() << std::endl;
    }
    // Handlers are given the context inside Parts, so registration must follow its creation.
    api::Routes routes(router_, parts_->context);
    api::registerAccountRoutes(routes);
    api::registerDeviceTokenRoutes(routes);
    api::registerFriendRoutes(routes);
    api::registerGroupRoutes(routes);
    api::registerMomentRoutes(routes);
    api::registerCommentRoutes(routes);
    api::registerMessageRoutes(routes);
    api::registerCallRoutes(routes);
    api::registerGroupCallRoutes(routes);
    api::registerFileRoutes(routes);
    api::registerStickerRoutes(routes);
    api::registerUpdateRoutes(routes);
    api::registerAdminRoutes(routes);
    api::registerDemoWebhookRoutes(routes);
    api::registerOfficialRoutes(routes);
    api::registerNoteRoutes(routes);
    // Last, when all that the tick uses exists.
    sweepCalls();
}

// Defined here because Parts is incomplete in the header and unique_ptr needs the full type to
// delete it.
Service::~Service() = default;

// Unanswered invitations and participants whose device stayed away lapse on
// this tick; a second is well below the ring and reconnect times.
void Service::sweepCalls() {
    // The timer fires once and is armed again only after the expiry work, so ticks cannot pile up
    // when that work is slow.
    callSweep_.expires_after(std::chrono::seconds(1));
    callSweep_.async_wait([this](boost::system::error_code ec) {
        // Cancelling the timer arrives here as an error. Returning without arming it again ends
        // the chain and leaves the io_context free to finish.
        if (ec) return;
        api::expireCalls(parts_->context, util::nowMs());
        sweepCalls();
    });
}

std::uint64_t Service::bodyLimit(std::string_view target) const {
    // The target still carries its query, hence the two tests below: "/upload?x=1" gets 51 MiB
    // (53,477,376 bytes), while "/uploads" gets the ordinary 2 MiB.
    constexpr std::uint64_t MiB = 1024 * 1024;
    // Uploads are streamed; this only bounds what their Content-Length may announce.
    if (target == "/upload" || target.starts_with("/upload?")) return 51 * MiB;
    return 2 * MiB;
}

// An envelope like any other refusal, so the client shows the text.
http::Response Service::tooLarge(unsigned version) const {
    // Only the HTTP version is known here, so finish, which needs the request for CORS, cannot be
    // used and the one fixed header is set directly.
    http::Response response = api::respond(api::fail(api::kTooLarge, "请求数据过大"), version);
    std::visit([](auto& r) { r.set("X-Content-Type-Options", "nosniff"); }, response);
    return response;
}

// Applied to handler answers, the busy refusal and upload answers alike, so a header meant for all
// of these belongs here.
void Service::finish(const http::RawRequest& raw, http::Response& response) const {
    cors_.apply(raw, response);
    std::visit([](auto& r) { r.set("X-Content-Type-Options", "nosniff"); }, response);
}

void Service::handle(const http::RawRequest& raw, const std::string& address, http::Reply reply) {
    // A preflight is answered before any routing and does not pass through finish.
    if (raw.method() == bhttp::verb::options) return reply(cors_.preflight(raw));
    auto target = http::splitTarget(std::string_view(raw.target().data(), raw.target().size()));
    // A target that cannot be split counts as quick; answer then turns it into a 404.
    auto work = target ? router_.find(raw.method(), target->path).work : http::Router::Work::Quick;
    if (work == http::Router::Work::Quick) return reply(answer(raw, address));
    // A worker thread answers, or a full queue refuses at once.
    auto& pool = work == http::Router::Work::Slow    ? parts_->workers
                 : work == http::Router::Work::Store ? parts_->storeWorkers
                                                     : parts_->outboundWorkers;
    // `raw` is captured by reference while the address and the reply are copied. The caller must
    // keep the request alive until `reply` has been called, which may happen later and on another
    // thread.
    bool queued = pool.submit([this, &raw, address, reply] { reply(answer(raw, address)); });
    if (queued) return;
    // A refused job never runs, so this is the only reply the request gets.
    http::Response busy = api::respond(api::fail(api::kRefused, "服务繁忙，请稍后再试"), raw.version());
    finish(raw, busy);
    reply(std::move(busy));
}

// May run on several threads at once, the I/O threads and the workers.
http::Response Service::answer(const http::RawRequest& raw, const std::string& address) {
    auto target = http::splitTarget(std::string_view(raw.target().data(), raw.target().size()));
    // The lambda gathers every return, the error answer included, into one response, so none of
    // them can skip finish below.
    http::Response response = [&]() -> http::Response {
        try {
            if (!target)
                return api::respond(api::fail(api::kNotFound, "请求地址无效"), raw.version(), bhttp::status::not_found);
            auto match = router_.find(raw.method(), target->path);
            if (match.outcome == http::Router::Outcome::Found) {
                http::Request request{raw,
                                      address,
                                      target->path,
                                      target->rawQuery,
                                      http::parseQuery(target->rawQuery),
                                      std::move(match.params)};
                return (*match.handler)(request);
            }
            // Keeps a mistyped admin path from being answered with a web page. The UI is tried
            // before the wrong-method case, so with a UI configured, a GET on a path that only
            // takes POST goes to the static files.
            bool reserved = target->path.starts_with("/admin/") || target->path == "/push";
            if (raw.method() == bhttp::verb::get && ui_ && !reserved) return ui_->serve(raw, target->path);
            if (match.outcome == http::Router::Outcome::WrongMethod)
                return api::respond(api::fail(api::kMethodNotAllowed, "不支持的请求方法"), raw.version(),
                                    bhttp::status::method_not_allowed);
            return api::respond(api::fail(api::kNotFound, "接口不存在"), raw.version(), bhttp::status::not_found);
        } catch (const std::exception& e) {
            // The exception's text goes to the log only; the client gets a fixed message.
            std::cerr << "lumo-server: request " << raw.target() << " failed: " << e.what() << '\n';
            return http::textResponse(bhttp::status::internal_server_error, "text/plain; charset=utf-8",
                                      "internal error", raw.version());
        }
    }();
    finish(raw, response);
    return response;
}

std::unique_ptr<http::BodySink> Service::streamBody(const http::RequestHeader& header, const std::string&) {
    auto target = http::splitTarget(std::string_view(header.target().data(), header.target().size()));
    // Only a POST to exactly "/upload" gets a sink; everything else returns null.
    if (header.method() != bhttp::verb::post || !target || target->path != "/upload") return nullptr;
    // The answers get the same headers as any other.
    struct Finished final : http::BodySink {
        Finished(const Service& s, const http::RequestHeader& h, std::unique_ptr<http::BodySink> inner)
            : service(s), inner(std::move(inner)) {
            // The method and Origin are copied because the answer may be due long after `header`
            // is gone.
            origin.method(h.method());
            if (auto it = h.find(bhttp::field::origin); it != h.end()) origin.set(bhttp::field::origin, it->value());
        }
        std::optional<http::Response> write(std::string_view bytes) override {
            auto refusal = inner->write(bytes);
            // An empty result is no answer yet and passes through; only a refusal needs the
            // headers.
            if (refusal) service.finish(origin, *refusal);
            return refusal;
        }
        http::Response finish() override {
            auto response = inner->finish();
            service.finish(origin, response);
            return response;
        }
        // A reference, so the sink must not outlive the service.
        const Service& service;
        http::RawRequest origin;  // what the headers of the answer depend on
        std::unique_ptr<http::BodySink> inner;
    };
    return std::make_unique<Finished>(*this, header, api::uploadSink(parts_->context, header));
}

void Service::upgrade(boost::asio::ip::tcp::socket&& socket, http::RawRequest&& request, std::shared_ptr<void> slot) {
    auto target = http::splitTarget(std::string_view(request.target().data(), request.target().size()));
    if (!target || target->path != "/push") {
        // No HTTP answer is sent for a wrong path. An error on closing does not matter, as the
        // socket is dropped anyway.
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    // The token may come with the upgrade (header or query) instead of inside the bind.
    std::string token;
    // The header wins, and the query is read only when the header is missing or empty. Both must
    // be read before `request` is moved into the session.
    if (auto it = request.find("access-token"); it != request.end()) token = std::string(it->value());
    if (token.empty()) token = http::parseQuery(target->rawQuery)["token"];
    // Both callbacks keep this bare pointer, so Parts must still exist whenever a session calls
    // one.
    auto* parts = parts_.get();
    auto session = std::make_shared<push::PushSession>(
        std::move(socket),
        push::SessionSettings{.pingInterval = options_.pingInterval,
                              .pingTolerance = options_.pingTolerance,
                              .bindDeadline = std::chrono::seconds(options_.limits.bindDeadlineSeconds)},
        [parts, token](const std::shared_ptr<push::PushSession>& s, const push::model::SentBody& body) {
            return parts->gateway.handle(s, body, token);
        },
        // The close handler lives as long as the session: the address slot with it.
        [parts, slot = std::move(slot)](const push::Connection* c) {
            // A device with no connection left may be gone from its calls: the
            // registry gives it the reconnect time to come back.
            auto binding = parts->hub->detach(c);
            if (binding && !parts->hub->deviceOnline(binding->userId, binding->deviceId))
                parts->calls.deviceLost(binding->userId, binding->deviceId, util::nowMs());
        });
    session->start(std::move(request));
}

void Service::shutdown() {
    // Without this the timer would keep arming itself and the io_context would never run out of
    // work. The worker pools are not stopped here but when Parts is destroyed.
    callSweep_.cancel();
    parts_->hub->closeAll();
}

}  // namespace lumo::app
