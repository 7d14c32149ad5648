#include "app/service.hpp"

#include "api/envelope.hpp"
#include "http/cors.hpp"

namespace lumo::app {

namespace bhttp = http::bhttp;

struct Service::Parts {};

Service::Service(Options options, boost::asio::io_context& io)
    : options_(std::move(options)), io_(io), parts_(std::make_unique<Parts>()) {
    if (options_.uiDir) ui_.emplace(*options_.uiDir);
}

Service::~Service() = default;

std::uint64_t Service::bodyLimit(std::string_view target) const {
    constexpr std::uint64_t MiB = 1024 * 1024;
    // Uploads: the largest bucket limit plus room for the form around the file.
    if (target == "/upload" || target.starts_with("/upload?")) return 51 * MiB;
    return 2 * MiB;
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
        if (raw.method() == bhttp::verb::get && ui_) return ui_->serve(raw, target->path);
        if (match.outcome == http::Router::Outcome::WrongMethod)
            return api::respond(api::fail(405, "不支持的请求方法"), raw.version(), bhttp::status::method_not_allowed);
        return api::respond(api::fail(404, "接口不存在"), raw.version(), bhttp::status::not_found);
    }();
    http::addCorsHeaders(response);
    return response;
}

void Service::upgrade(boost::asio::ip::tcp::socket&& socket, http::RawRequest&&) {
    boost::system::error_code ignored;
    socket.close(ignored);
}

void Service::shutdown() {}

}  // namespace lumo::app
