/*
 * Wraps libsodium for random values, text encodings, hashes, password storage and Ed25519
 * signatures. Raw bytes travel in std::string, and the hash functions return their digests through
 * toHex as printable text. Apart from the password limits in PasswordHasher there is no state
 * here, but initialize has to succeed before the rest is used.
 */
#include "crypto/crypto.hpp"

#include <sodium.h>

#include <stdexcept>

namespace lumo::crypto {

void initialize() {
    // sodium_init returns 1 when the library is already set up, so a repeated call passes; only a
    // negative result throws.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return toHex(raw);
}

std::string randomDigits(std::size_t count) {
    std::string out;
    // randombytes_uniform gives every digit the same chance, which a plain modulo of a random byte
    // would not. Leading zeros can occur, so the result must stay text.
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return out;
}

std::string toHex(std::string_view bytes) {
    // sodium_bin2hex also writes a terminating NUL, which needs the extra byte and is popped
    // afterwards: 2 bytes take a buffer of 5 and return 4 characters.
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.pop_back();
    return out;
}

std::string toBase64(std::string_view bytes) {
    // The length macro already counts the NUL that is cut off below: 1 byte gives 5, so 4
    // characters with padding remain.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    // Decoded data is never longer than its text, so this buffer is large enough. With no ignore
    // set and no end pointer, whitespace or trailing characters make the whole decode fail.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

// Unsalted and unkeyed, so the same token always gives the same 64 hex characters and can be found
// by its hash.
std::string tokenHash(std::string_view token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
    // libsodium's HMAC-SHA-256 takes a key of any length through its streaming API.
    crypto_auth_hmacsha256_state state;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return toHex(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    // The length test must come first, because sodium_memcmp reads a.size() bytes from both. Only
    // a difference in length returns early.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordHasher::PasswordHasher(Strength strength)
    : opslimit_(strength == Strength::Light ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE),
      memlimit_(strength == Strength::Light ? 64 * 1024 : crypto_pwhash_MEMLIMIT_INTERACTIVE) {}

// The result holds the salt and both limits, so hashing one secret twice gives different strings;
// compare through verify only.
std::string PasswordHasher::hash(std::string_view secret) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(), opslimit_, memlimit_) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::verify(std::string_view stored, std::string_view secret) const {
    // libsodium expects a NUL-terminated string, which a string_view does not promise.
    std::string copy(stored);
    return crypto_pwhash_str_verify(copy.c_str(), secret.data(), secret.size()) == 0;
}

SigningKey generateSigningKey() {
    SigningKey key{std::string(crypto_sign_PUBLICKEYBYTES, '\0'), std::string(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.publicKey.data()),
                        reinterpret_cast<unsigned char*>(key.secretKey.data()));
    return key;
}

std::string signDetached(std::string_view message, const SigningKey& key) {
    std::string signature(crypto_sign_BYTES, '\0');
    // key.secretKey must hold the full 64 bytes, as that many are read whatever the string's size.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(key.secretKey.data()));
    return signature;
}

bool verifyDetached(std::string_view message, std::string_view signature, std::string_view publicKey) {
    // libsodium reads fixed lengths from both buffers, so a wrong size is answered here before it
    // could read past the end.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

}  // namespace lumo::crypto
