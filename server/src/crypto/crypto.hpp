#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::crypto {

// Must run before any other call here.
void initialize();

std::string randomHex(std::size_t bytes);
std::string randomDigits(std::size_t count);

std::string toHex(std::string_view bytes);
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// Tokens are kept only as hashes, so a copied database holds no live token.
std::string tokenHash(std::string_view token);

std::string hmacSha256Hex(std::string_view key, std::string_view message);
bool equalConstantTime(std::string_view a, std::string_view b);

// Slow salted hash of the password digest the client sends.
class PasswordHasher {
public:
    enum class Strength { Interactive, Light };
    explicit PasswordHasher(Strength strength);

    std::string hash(std::string_view secret) const;
    bool verify(std::string_view stored, std::string_view secret) const;

private:
    unsigned long long opslimit_;
    std::size_t memlimit_;
};

struct SigningKey {
    std::string publicKey;  // 32 raw bytes
    std::string secretKey;  // 64 raw bytes
};

SigningKey generateSigningKey();
std::string signDetached(std::string_view message, const SigningKey& key);  // 64 raw bytes
bool verifyDetached(std::string_view message, std::string_view signature, std::string_view publicKey);

}  // namespace lumo::crypto
