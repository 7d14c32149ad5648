/*
 * Signs the details of one upload with a keyed hash and checks such a signature by computing it
 * again, so nothing is stored per upload.
 */
#include "files/upload_signature.hpp"

#include "crypto/crypto.hpp"

namespace lumo::files {

std::string uploadSignature(const std::string& secret, const std::string& bucket, const std::string& key,
                            std::int64_t expires, std::int64_t uid) {
    // Newline-separated: no field may contain one (keys and buckets are validated).
    return crypto::hmacSha256Hex(
        secret, "upload\n" + bucket + "\n" + key + "\n" + std::to_string(expires) + "\n" + std::to_string(uid));
}

bool verifyUploadSignature(const std::string& secret, const std::string& bucket, const std::string& key,
                           std::int64_t expires, std::int64_t uid, const std::string& signature,
                           std::int64_t nowSeconds) {
    // A signature still holds in the very second it expires.
    if (expires < nowSeconds) return false;
    // The comparison's time must not tell how much of a guessed signature matched.
    return crypto::equalConstantTime(uploadSignature(secret, bucket, key, expires, uid), signature);
}

}  // namespace lumo::files
