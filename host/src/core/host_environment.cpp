/*
 * Reads the start-up settings through a supplied lookup function, which lets a caller provide
 * values without touching the real environment. An empty variable counts as unset.
 */
#include "core/host_environment.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace lumo {

namespace {

// scheme://host[:port] with nothing after it but an optional slash.
bool isHttpOrigin(std::string_view url) {
    // The scheme match is case-sensitive. After it, "host:8080/" passes, while "host/path",
    // "host//" and an empty host fail.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!url.starts_with(scheme)) continue;
        std::string_view rest = url.substr(scheme.size());
        if (rest.ends_with('/')) rest.remove_suffix(1);
        return !rest.empty() && rest.find_first_of("/?#@ ") == std::string_view::npos;
    }
    return false;
}

}  // namespace

HostEnvironment readHostEnvironment(const std::function<const char*(const char*)>& lookup) {
    HostEnvironment env;
    if (const char* base = lookup("LUMO_API_BASE"); base != nullptr && *base != '\0') {
        if (!isHttpOrigin(base))
            throw std::runtime_error(std::string("LUMO_API_BASE is not an http(s) origin: ") + base);
        std::string origin(base);
        // The check above allows at most one trailing slash, so removing one character is enough
        // to give a single form of the origin.
        if (origin.ends_with('/')) origin.pop_back();
        env.apiBase = std::move(origin);
    }
    if (const char* path = lookup("LUMO_HOST_TEST_SCRIPT"); path != nullptr && *path != '\0') {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error(std::string("LUMO_HOST_TEST_SCRIPT cannot be read: ") + path);
        std::ostringstream text;
        text << in.rdbuf();
        // The whole file is taken as it is; an empty one gives an empty script.
        env.testScript = text.str();
    }
    return env;
}

}  // namespace lumo
