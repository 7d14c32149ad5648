#pragma once
// The signature each checked manifest gave for the package URL it offered. A download is opened
// only when its bytes verify against the signature remembered for its URL.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/update/signature.hpp"

namespace lumo::update {

class UpdateSignatures {
public:
    // The latest check wins; a URL offered without a signature forgets an older one.
    void remember(const std::string& url, std::optional<std::string> signature) {
        std::lock_guard lock(mutex_);
        byUrl_[url] = std::move(signature);
    }

    // Base64 signature for `url`; throws SignatureError naming why there is none.
    std::string signatureFor(const std::string& url) const {
        std::lock_guard lock(mutex_);
        const auto it = byUrl_.find(url);
        if (it == byUrl_.end()) throw SignatureError("下载地址不是更新清单提供的地址");
        if (!it->second) throw SignatureError("更新清单未提供签名");
        return *it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<std::string>> byUrl_;
};

}  // namespace lumo::update
