#pragma once
// "download_update": the package is streamed to "<name>.part" in the download folder's
// "zuno-updates", verified against the build's key, renamed into place and opened.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/command_table.hpp"
#include "core/shared_states.hpp"

namespace lumo::update {

struct DownloadProgress {
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    std::uint8_t percent = 0;
    Json toJson() const { return {{"downloaded", downloaded}, {"total", total}, {"percent", percent}}; }
};

struct DownloadEnvironment {
    // The user's download folder; throws with the cause.
    std::function<std::filesystem::path()> downloadDir;
    // Base64 signature the manifest gave for a URL; throws SignatureError when there is none.
    std::function<std::string(const std::string& url)> signatureFor;
    std::string publicKey;  // raw 32 bytes
    std::function<void(const DownloadProgress&)> progress;
    // Opens the saved package with the system's handler; throws with the cause.
    std::function<void(const std::string& path)> open;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    std::chrono::seconds timeLimit{3600};
    // The process is ending: stop at once and keep the partial file.
    std::stop_token abort;
};

inline constexpr std::chrono::milliseconds kProgressInterval{150};

// The last path component of `fileName` ("/" and "\" both separate), else "zuno-update.bin".
std::string packageFileName(std::string_view fileName);

// Resolves with the saved package's full path; throws Rejection with the page's text.
std::string downloadUpdate(const std::string& url, const std::string& fileName, UpdateDownloadState& state,
                           const DownloadEnvironment& env);

}  // namespace lumo::update
