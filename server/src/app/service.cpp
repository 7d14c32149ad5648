#include "app/service.hpp"

#include <iostream>

#include "api/context.hpp"
#include "app/push_gateway.hpp"
#include "demo/seed.hpp"
#include "http/cors.hpp"
#include "push/push_session.hpp"
#include "store/sqlite_store.hpp"
#include "update/manifest.hpp"

namespace lumo::app {

namespace bhttp = http::bhttp;
namespace fs = std::filesystem;

struct Service::Parts {
    Parts(const Options& options)
        : store(options.dataDir / "lumo.db"),
          objects(options.dataDir / "objects"),
          hub(push::makeInProcessHub()),
          notifier(store, *hub),
          gateway(store, *hub),
          passwords(options.lightPasswordHash ? crypto::PasswordHasher::Strength::Light
                                              : crypto::PasswordHasher::Strength::Interactive),
          context{store,   *hub, notifier, passwords, options, objects, uploadSecret(options.dataDir / "keys"),
                  update::loadOrCreateKey(options.dataDir / "keys")} {}

    static std::string uploadSecret(const fs::path& keyDir) {
        auto file = keyDir / "upload-hmac.key";
        if (fs::exists(file)) return update::readFile(file);
        auto secret = crypto::randomHex(32);
        update::writeFile(file, secret, true);
        return secret;
    }

    store::SqliteStore store;
    files::ObjectStore objects;
    std::unique_ptr<push::Hub> hub;
    Notifier notifier;
    PushGateway gateway;
    crypto::PasswordHasher passwords;
    api::Context context;
};

Service::Service(Options options, boost::asio::io_context&) : options_(std::move(options)) {
    crypto::initialize();
    parts_ = std::make_unique<Parts>(options_);
    if (options_.uiDir) ui_.emplace(*options_.uiDir);
    if (options_.demo && parts_->store.isEmpty()) {
        demo::seed(parts_->store, parts_->objects, parts_->passwords, options_.dataDir / "update",
                   parts_->context.updateKey);
        std::clog << "lumo-server: demo data seeded; update packages are signed with the key whose public half is "
                  << fs::absolute(options_.dataDir / "keys" / "update-signing.pub").string() << std::endl;
    }
    api::Routes routes(router_, parts_->context);
    api::registerAccountRoutes(routes);
    api::registerDeviceTokenRoutes(routes);
    api::registerFriendRoutes(routes);
    api::registerMessageRoutes(routes);
    api::registerFileRoutes(routes);
    api::registerStickerRoutes(routes);
    api::registerUpdateRoutes(routes);
    api::registerAdminRoutes(routes);
    api::registerDemoWebhookRoutes(routes);
}

Service::~Service() = default;

std::uint64_t Service::bodyLimit(std::string_view target) const {
    constexpr std::uint64_t MiB = 1024 * 1024;
    // Uploads: the largest bucket limit plus room for the form around the file.
    if (target == "/upload" || target.starts_with("/upload?")) return 51 * MiB;
    return 2 * MiB;
}

// An envelope like any other refusal, so the client shows the text.
http::Response Service::tooLarge(unsigned version) const {
    http::Response response = api::respond(api::fail(413, "请求数据过大"), version);
    http::addCorsHeaders(response);
    return response;
}

http::Response Service::handle(const http::RawRequest& raw) {
    if (raw.method() == bhttp::verb::options) return http::preflight(raw);
    auto target = http::splitTarget(std::string_view(raw.target().data(), raw.target().size()));
    http::Response response = [&]() -> http::Response {
        if (!target) return api::respond(api::fail(404, "请求地址无效"), raw.version(), bhttp::status::not_found);
        auto match = router_.find(raw.method(), target->path);
        if (match.outcome == http::Router::Outcome::Found) {
            http::Request request{raw, target->path, target->rawQuery, http::parseQuery(target->rawQuery),
                                  std::move(match.params)};
            return (*match.handler)(request);
        }
        bool reserved = target->path.starts_with("/admin/") || target->path == "/push";
        if (raw.method() == bhttp::verb::get && ui_ && !reserved) return ui_->serve(raw, target->path);
        if (match.outcome == http::Router::Outcome::WrongMethod)
            return api::respond(api::fail(405, "不支持的请求方法"), raw.version(), bhttp::status::method_not_allowed);
        return api::respond(api::fail(404, "接口不存在"), raw.version(), bhttp::status::not_found);
    }();
    http::addCorsHeaders(response);
    return response;
}

void Service::upgrade(boost::asio::ip::tcp::socket&& socket, http::RawRequest&& request) {
    auto target = http::splitTarget(std::string_view(request.target().data(), request.target().size()));
    if (!target || target->path != "/push") {
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    // The token may come with the upgrade (header or query) instead of inside the bind.
    std::string token;
    if (auto it = request.find("access-token"); it != request.end()) token = std::string(it->value());
    if (token.empty()) token = http::parseQuery(target->rawQuery)["token"];
    auto* parts = parts_.get();
    auto session = std::make_shared<push::PushSession>(
        std::move(socket), push::SessionSettings{options_.pingInterval, options_.pingTolerance},
        [parts, token](const std::shared_ptr<push::PushSession>& s, const push::model::SentBody& body) {
            return parts->gateway.handle(s, body, token);
        },
        [parts](const push::Connection* c) { parts->hub->detach(c); });
    session->start(std::move(request));
}

void Service::shutdown() { parts_->hub->closeAll(); }

}  // namespace lumo::app
