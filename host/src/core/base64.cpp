/*
 * Decodes base64 with libsodium, which is initialised once on the first call; if that fails, every
 * call returns nullopt.
 */
#include "core/base64.hpp"

#include <sodium.h>

namespace lumo {

std::optional<std::string> fromBase64(std::string_view text) {
    static const int ready = sodium_init();
    if (ready < 0) return std::nullopt;
    // The decoded form is never longer than the text: "TWFu" has 4 characters and yields 3 bytes.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace lumo
