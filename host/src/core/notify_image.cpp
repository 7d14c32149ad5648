#include "core/notify_image.hpp"

#include <array>

namespace lumo {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = sextet(c);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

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
        if (payload.size() > (kMaxNotifyImageBytes / 3 + 1) * 4) return std::nullopt;
        auto bytes = decodeBase64(payload);
        if (!bytes || bytes->size() > kMaxNotifyImageBytes || !startsWith(*bytes, kind.magic)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace lumo
