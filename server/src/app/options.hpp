#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/limits.hpp"

namespace lumo::app {

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8610;
    std::filesystem::path dataDir;
    bool demo = false;
    std::optional<std::filesystem::path> uiDir;
    std::string publicUrl;  // empty: derived from the listen address
    std::optional<std::string> adminToken;
    std::chrono::milliseconds pingInterval{30000};
    // Missed PINGs before a connection counts as dead.
    int pingTolerance = 2;
    // crypto_pwhash strength; "light" keeps test suites fast.
    bool lightPasswordHash = false;
    unsigned threads = 2;
    Limits limits;
    // Origins whose pages may call the API besides the service's own and the desktop host's.
    std::vector<std::string> corsOrigins;
    // "host" or "host:port" entries official-account webhooks may be called at; none by default.
    std::vector<std::string> webhookHosts;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParseResult parseOptions(std::span<const std::string> args);

std::string usage();

}  // namespace lumo::app
