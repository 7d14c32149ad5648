#pragma once

#include <cstdint>
#include <string>

namespace lumo::files {

// HMAC binding one upload to its bucket, key, uploader and expiry (seconds).
std::string uploadSignature(const std::string& secret, const std::string& bucket, const std::string& key,
                            std::int64_t expires, std::int64_t uid);

bool verifyUploadSignature(const std::string& secret, const std::string& bucket, const std::string& key,
                           std::int64_t expires, std::int64_t uid, const std::string& signature,
                           std::int64_t nowSeconds);

}  // namespace lumo::files
