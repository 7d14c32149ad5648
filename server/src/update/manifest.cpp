/*
 * Reads and writes whole files, keeps an Ed25519 key pair on disk and puts package signatures into
 * an update manifest. A key comes from loadOrCreateKey or readSecretKeyFile and goes with the
 * package bytes to signManifest, which changes the JSON in memory and leaves saving to the caller.
 * An unreadable file or a malformed key ends in std::runtime_error.
 */
#include "update/manifest.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumo::update {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& bytes, bool secret) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.close();
    if (secret) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

crypto::SigningKey readSecretKeyFile(const fs::path& secretFile) {
    auto secret = crypto::fromBase64(readFile(secretFile));
    // The size check also keeps substr(32) in range, so it yields exactly 32 bytes.
    if (!secret || secret->size() != 64) throw std::runtime_error("not an Ed25519 secret key: " + secretFile.string());
    // The public half is the second half of libsodium's secret key.
    return {secret->substr(32), *secret};
}

crypto::SigningKey loadOrCreateKey(const fs::path& keyDir) {
    auto secretFile = keyDir / "update-signing.key";
    auto publicFile = keyDir / "update-signing.pub";
    // An existing secret file wins: a malformed one throws and is not replaced by a new key.
    if (fs::exists(secretFile)) return readSecretKeyFile(secretFile);
    auto key = crypto::generateSigningKey();
    writeFile(secretFile, crypto::toBase64(key.secretKey), true);
    writeFile(publicFile, crypto::toBase64(key.publicKey) + "\n");
    return key;
}

void signManifest(nlohmann::json& manifest, const std::string& packageBytes, const std::string& packageName,
                  const crypto::SigningKey& key) {
    auto signature = crypto::toBase64(crypto::signDetached(packageBytes, key));
    auto namesPackage = [&](const nlohmann::json& url) {
        if (!url.is_string()) return false;
        const auto& text = url.get_ref<const std::string&>();
        // The size comparison comes first because the unsigned subtraction would wrap for a text
        // shorter than the package name.
        return text.size() >= packageName.size() &&
               text.compare(text.size() - packageName.size(), packageName.size(), packageName) == 0;
    };
    // A manifest without a top-level url is signed too; one whose url names another package keeps
    // its signature field as it was.
    if (!manifest.contains("url") || namesPackage(manifest["url"])) manifest["signature"] = signature;
    if (manifest.contains("platforms") && manifest["platforms"].is_object())
        for (auto& [_, entry] : manifest["platforms"].items())
            if (entry.is_object() && namesPackage(entry.value("url", nlohmann::json()))) entry["signature"] = signature;
}

}  // namespace lumo::update
