/*
 * Accepts an image data URL by its exact prefix, decodes it and checks that the leading bytes fit
 * the declared type.
 */
#include "core/notify_image.hpp"

#include "core/base64.hpp"

#include <array>

namespace lumo {

namespace {

bool startsWith(const std::string& bytes, std::string_view magic) { return std::string_view(bytes).starts_with(magic); }

}  // namespace

std::optional<std::string> notifyImageFromDataUrl(std::string_view url) {
    struct Kind {
        std::string_view prefix;
        std::string_view magic;
    };
    static constexpr std::array<Kind, 2> kKinds{{
        {"data:image/png;base64,", "\x89PNG\r\n\x1a\n"},
        {"data:image/jpeg;base64,", "\xFF\xD8\xFF"},
    }};
    for (const auto& kind : kKinds) {
        if (!url.starts_with(kind.prefix)) continue;
        const auto payload = url.substr(kind.prefix.size());
        // Refuses oversized text before decoding. The limit of 262144 bytes gives (87381 + 1) * 4
        // = 349528 characters, which can still decode to 262146 bytes, so the decoded size is
        // checked again.
        if (payload.size() > (kMaxNotifyImageBytes / 3 + 1) * 4) return std::nullopt;
        auto bytes = fromBase64(payload);
        if (!bytes || bytes->size() > kMaxNotifyImageBytes || !startsWith(*bytes, kind.magic)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace lumo
