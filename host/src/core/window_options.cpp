/*
 * Converts between the page's JSON and the platform's window types. Incoming options start from
 * the defaults, are overwritten field by field, then checked as a whole, and the URL is resolved
 * last. A bad value leaves through Rejection, so no half-filled options reach the caller. The
 * toJson functions go the other way, for window states and monitors.
 */
#include "core/window_options.hpp"

#include "core/command_table.hpp"
#include "core/identity.hpp"

namespace lumo {

namespace {

template <typename T>
void read(const nlohmann::json& from, const char* key, T& into) {
    auto it = from.find(key);
    // An explicit null counts as absent and leaves the default in place.
    if (it == from.end() || it->is_null()) return;
    try {
        // A value of the wrong JSON type, such as the text "800" for a number, throws here and is
        // reported with its key.
        into = it->get<T>();
    } catch (const nlohmann::json::exception& e) {
        throw Rejection(std::string("窗口参数无效：") + key + " " + e.what());
    }
}

template <typename T>
void read(const nlohmann::json& from, const char* key, std::optional<T>& into) {
    T value{};
    auto it = from.find(key);
    // Without this test a missing key would leave the optional holding T{} instead of staying as
    // it was.
    if (it == from.end() || it->is_null()) return;
    read(from, key, value);
    into = value;
}

}  // namespace

platform::WindowOptions windowOptionsFromJson(const nlohmann::json& options) {
    if (!options.is_object()) throw Rejection("窗口参数无效：options 不是对象");
    platform::WindowOptions o;
    read(options, "label", o.label);
    read(options, "title", o.title);
    read(options, "url", o.url);
    read(options, "width", o.width);
    read(options, "height", o.height);
    read(options, "minWidth", o.minWidth);
    read(options, "minHeight", o.minHeight);
    read(options, "x", o.x);
    read(options, "y", o.y);
    read(options, "center", o.center);
    read(options, "resizable", o.resizable);
    read(options, "maximized", o.maximized);
    read(options, "decorations", o.decorations);
    read(options, "alwaysOnTop", o.alwaysOnTop);
    read(options, "fileDropEnabled", o.fileDropEnabled);
    read(options, "visible", o.visible);
    read(options, "skipTaskbar", o.skipTaskbar);
    // These checks follow the reads, so they cover values left at their defaults as well as those
    // the page sent.
    if (o.label.empty()) throw Rejection("窗口参数无效：缺少 label");
    if (o.width <= 0 || o.height <= 0) throw Rejection("窗口参数无效：尺寸必须为正数");
    o.url = resolveAppUrl(o.url);
    return o;
}

std::string resolveAppUrl(std::string_view url) {
    const std::string origin(kAppOrigin);
    if (url.empty()) return origin + "/index.html";
    // The bare origin gains a "/" so that it names a path; other app URLs pass unchanged.
    if (platform::isAppUrl(url)) return url == kAppOrigin ? origin + "/" : std::string(url);
    // Must precede the single-slash test, which would otherwise accept "//host/x" as a path under
    // the origin.
    if (url.starts_with("//")) throw Rejection("窗口地址无效：" + std::string(url));
    if (url.starts_with("/")) return origin + std::string(url);
    // A relative reference has no scheme before its first '/', '?' or '#'.
    const auto colon = url.find(':');
    const auto stop = url.find_first_of("/?#");
    // A colon counts as a scheme only before the first delimiter: "data:x" is refused, while
    // "chat/a:b" has its '/' at 4 and its colon at 6 and is accepted.
    if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) {
        throw Rejection("窗口地址无效：" + std::string(url));
    }
    return origin + "/" + std::string(url);
}

nlohmann::json toJson(const platform::WindowState& s) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array.
    return {{"label", s.label},         {"visible", s.visible},     {"minimized", s.minimized},
            {"maximized", s.maximized}, {"resizable", s.resizable}, {"focused", s.focused}};
}

nlohmann::json toJson(const platform::Monitor& m) {
    return {{"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height}, {"scaleFactor", m.scaleFactor}};
}

}  // namespace lumo
