#pragma once
// Ed25519 signatures of update packages (libsodium, detached, over the whole file; base64 as the service writes it).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumo::update {

// what() is the cause, shown after "更新包签名校验失败：".
class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a base64 public key; throws SignatureError when it is not 32 bytes.
std::string decodePublicKey(std::string_view base64);
// Decodes a base64 detached signature; throws SignatureError when it is not 64 bytes.
std::string decodeSignature(std::string_view base64);

// Throws SignatureError unless `signature` (raw 64 bytes) signs the file's bytes under `publicKey` (raw 32 bytes).
void verifyFile(const std::filesystem::path& file, const std::string& signature, const std::string& publicKey);

}  // namespace lumo::update
