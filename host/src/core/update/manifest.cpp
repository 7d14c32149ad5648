/*
 * Reads an update manifest into the record the page receives, plus the package URL and signature
 * for the download. The version is mandatory and must parse, or a Rejection is thrown; other
 * fields may be missing. Top-level URL and signature serve as defaults that a matching platform
 * entry replaces.
 */
#include "core/update/manifest.hpp"

#include "core/update/semver.hpp"

namespace lumo::update {

namespace {

std::string_view architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

std::string_view operatingSystem() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "darwin";
#else
    return "linux";
#endif
}

// A value of another type counts as missing, so a number under "url" is no error.
std::optional<std::string> stringAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Json orNull(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::vector<std::string> platformKeys() {
    std::vector<std::string> keys{std::string(operatingSystem()) + "-" + std::string(architecture())};
    if (operatingSystem() == "windows") keys.push_back("windows-" + std::string(architecture()));
    if (operatingSystem() == "darwin") keys.push_back("darwin-" + std::string(architecture()));
    return keys;
}

UpdateCheck readManifest(const Json& manifest, std::string_view currentVersion, const std::vector<std::string>& keys) {
    const auto version = manifest.is_object() ? stringAt(manifest, "version") : std::nullopt;
    if (!version) throw Rejection("更新清单缺少 version 字段");
    // Strips all leading "v" letters: "v1.2.3" becomes "1.2.3". If nothing else is there, the
    // search gives npos, and the clamp to the size makes substr return an empty string instead of
    // throwing.
    const std::string latest = version->substr(std::min(version->find_first_not_of('v'), version->size()));

    SemVer latestVersion, current;
    try {
        latestVersion = parseSemVer(latest);
    } catch (const SemVerError& e) {
        throw Rejection(std::string("版本号格式错误：") + e.what());
    }
    try {
        current = parseSemVer(currentVersion);
    } catch (const SemVerError& e) {
        throw Rejection(std::string("当前版本号格式错误：") + e.what());
    }

    UpdateCheck check;
    check.url = stringAt(manifest, "url");
    check.signature = stringAt(manifest, "signature");
    if (const auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
        for (const auto& key : keys) {
            const auto entry = platforms->find(key);
            if (entry == platforms->end() || !entry->is_object()) continue;
            // The first key whose entry has a URL wins; an entry without one is passed over. The
            // signature is replaced along with the URL, even by nothing, so a platform package is
            // never paired with the top-level signature.
            if (auto url = stringAt(*entry, "url")) {
                check.url = std::move(url);
                check.signature = stringAt(*entry, "signature");
                break;
            }
        }
    }

    Json publishedAt = nullptr;
    // The mere presence of "pub_date" decides: if it is not a string the result is null, and
    // "published_at" is not consulted.
    if (manifest.contains("pub_date")) {
        publishedAt = orNull(stringAt(manifest, "pub_date"));
    } else {
        publishedAt = orNull(stringAt(manifest, "published_at"));
    }
    // An equal or older manifest version gives available = false, but the URL is still passed on.
    check.info = {
        {"current_version", std::string(currentVersion)},
        {"latest_version", latest},
        {"available", compareSemVer(latestVersion, current) > 0},
        {"notes", stringAt(manifest, "notes").value_or("")},
        {"url", orNull(check.url)},
        {"published_at", publishedAt},
    };
    return check;
}

}  // namespace lumo::update
