#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "crypto/crypto.hpp"

namespace lumo::update {

// The signing key of update packages, kept under DATA/keys (created once).
crypto::SigningKey loadOrCreateKey(const std::filesystem::path& keyDir);
crypto::SigningKey readSecretKeyFile(const std::filesystem::path& secretFile);

// Writes `signature` (base64 Ed25519 over the package bytes) into the
// manifest, and into every `platforms` entry whose URL names the same file.
void signManifest(nlohmann::json& manifest, const std::string& packageBytes, const std::string& packageName,
                  const crypto::SigningKey& key);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes, bool secret = false);

}  // namespace lumo::update
