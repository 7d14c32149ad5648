/*
 * Builds an Options from the command line in one pass, stopping at the first bad argument with an
 * error text and no options. Flags stand alone, while the other arguments consume the one after
 * them. Checks that depend on the whole line, such as required arguments and the derived public
 * URL, come after the loop, so the order of arguments does not matter to them.
 */
#include "app/options.hpp"

#include <charconv>

namespace lumo::app {
namespace {

// Splits at the last colon, so "[::1]:8610" gives the host "[::1]" and port 8610. `out` is written
// only once everything has passed.
bool parseListen(const std::string& value, Options& out) {
    auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    unsigned port = 0;
    auto portText = std::string_view(value).substr(colon + 1);
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // 70000 fits in an unsigned and parses without error; without the range check the cast below
    // would wrap it to 4464.
    if (ec != std::errc{} || end != portText.data() + portText.size() || port > 65535) return false;
    out.host = value.substr(0, colon);
    out.port = static_cast<std::uint16_t>(port);
    return true;
}

// Accepts only text that is a number from end to end and fits T; for an unsigned T that excludes
// "-1". Ranges are left to the caller.
template <typename T>
bool parseNumber(const std::string& value, T& out) {
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    return ec == std::errc{} && end == value.data() + value.size();
}

}  // namespace

std::string usage() {
    return "usage: lumo-server --listen HOST:PORT --data DIR [--demo] [--ui DIR] [--public-url URL]\n"
           "                   [--admin-token TOKEN] [--ping-interval-ms N] [--light-password-hash]\n"
           "                   [--threads N] [--limit NAME=VALUE]... [--cors-origin ORIGIN]...\n"
           "                   [--webhook-host HOST[:PORT]]...\n"
           "limits: " +
           limitNames() + "\n";
}

ParseResult parseOptions(std::span<const std::string> args) {
    Options options;
    bool haveListen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps `i` past the value it takes, so the loop does not read it again as an argument. At
        // the end of the line it returns false and leaves `out` alone.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--light-password-hash") {
            options.lightPasswordHash = true;
        } else if (arg == "--listen") {
            if (!value(v) || !parseListen(v, options)) return {{}, "--listen expects HOST:PORT"};
            // Needed because host and port have defaults, which makes an omitted --listen
            // impossible to tell from their values.
            haveListen = true;
        } else if (arg == "--data") {
            if (!value(v) || v.empty()) return {{}, "--data expects a directory"};
            options.dataDir = v;
        } else if (arg == "--ui") {
            if (!value(v) || v.empty()) return {{}, "--ui expects a directory"};
            options.uiDir = v;
        } else if (arg == "--public-url") {
            // Trailing slashes are dropped so that paths can be appended. A value of slashes alone
            // becomes empty and is later replaced by the derived URL.
            if (!value(v)) return {{}, "--public-url expects a URL"};
            while (!v.empty() && v.back() == '/') v.pop_back();
            options.publicUrl = v;
        } else if (arg == "--admin-token") {
            if (!value(v) || v.empty()) return {{}, "--admin-token expects a token"};
            options.adminToken = v;
        } else if (arg == "--ping-interval-ms") {
            long ms = 0;
            if (!value(v) || !parseNumber(v, ms) || ms <= 0)
                return {{}, "--ping-interval-ms expects a positive number"};
            options.pingInterval = std::chrono::milliseconds(ms);
        } else if (arg == "--threads") {
            unsigned n = 0;
            if (!value(v) || !parseNumber(v, n) || n == 0 || n > 64) return {{}, "--threads expects 1..64"};
            options.threads = n;
        } else if (arg == "--limit") {
            if (!value(v)) return {{}, "--limit expects NAME=VALUE"};
            // A returned value is the error text; an empty optional means the limit was set.
            if (auto error = setLimit(options.limits, v)) return {{}, *error};
        } else if (arg == "--cors-origin") {
            if (!value(v)) return {{}, "--cors-origin expects an origin"};
            while (!v.empty() && v.back() == '/') v.pop_back();
            // Checked after stripping, since "/" is not empty until then. Browsers send an Origin
            // without a trailing slash, so one kept here would not match it.
            if (v.empty()) return {{}, "--cors-origin expects an origin"};
            options.corsOrigins.push_back(v);
        } else if (arg == "--webhook-host") {
            if (!value(v) || v.empty()) return {{}, "--webhook-host expects HOST or HOST:PORT"};
            options.webhookHosts.push_back(v);
        } else {
            return {{}, "unknown argument: " + arg};
        }
    }
    if (!haveListen) return {{}, "--listen is required"};
    if (options.dataDir.empty()) return {{}, "--data is required"};
    // Waits until the loop is over, so it uses the final host and port even when --listen came
    // last.
    if (options.publicUrl.empty()) options.publicUrl = "http://" + options.host + ":" + std::to_string(options.port);
    return {options, {}};
}

}  // namespace lumo::app
