/*
 * Paints into a row-by-row RGB buffer and writes it out as a PNG whose image data is stored, not
 * compressed. Encoding puts a filter byte before each row, wraps the rows in a zlib stream and
 * frames that as a chunk with its own checksum. The default avatar is built on the same canvas,
 * with colour and pattern drawn from a seed, so equal seeds and sizes give equal bytes.
 */
#include "image/png.hpp"

#include <array>

namespace lumo::image {
namespace {

std::uint32_t crc32(const std::string& data, std::size_t from) {
    // Built on the first call and shared afterwards; initialization of a local static is
    // thread-safe.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i)
        c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum covers type and data, hence `start` is
    // taken after the length is written.
    put32(out, static_cast<std::uint32_t>(data.size()));
    auto start = out.size();
    out.append(type, 4);
    out.append(data);
    put32(out, crc32(out, start));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::string zlibStored(const std::string& raw) {
    std::string out = "\x78\x01";
    std::size_t pos = 0;
    // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465.
    // The do-while still writes one final block for empty input, which the format needs.
    do {
        auto len = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(len & 0xFF));
        out.push_back(static_cast<char>(len >> 8));
        // The length is repeated as its ones' complement. Both are little-endian, unlike the
        // big-endian checksum at the end.
        out.push_back(static_cast<char>(~len & 0xFF));
        out.push_back(static_cast<char>((~len >> 8) & 0xFF));
        out.append(raw, pos, len);
        pos += len;
    } while (pos < raw.size());
    // Adler-32 over the uncompressed bytes, without the block headers.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height * 3)) {
    fillRect(0, 0, width, height, fill);
}

void Canvas::fillRect(int x, int y, int w, int h, Rgb color) {
    // Clips to the canvas, so callers may pass coordinates outside it: x = -2 with w = 5 paints
    // columns 0 to 2.
    for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx) {
            auto i = static_cast<std::size_t>((yy * width_ + xx) * 3);
            pixels_[i] = color.r;
            pixels_[i + 1] = color.g;
            pixels_[i + 2] = color.b;
        }
}

void Canvas::fillCircle(int cx, int cy, int radius, Rgb color) {
    // The bounds are inclusive, so radius 0 paints one pixel. Going through fillRect clips the
    // parts outside the canvas.
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) fillRect(x, y, 1, 1, color);
}

std::string Canvas::png() const {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height_ * (width_ * 3 + 1)));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0);  // no filter
        raw.append(reinterpret_cast<const char*>(&pixels_[static_cast<std::size_t>(y * width_ * 3)]),
                   static_cast<std::size_t>(width_ * 3));
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<std::uint32_t>(width_));
    put32(header, static_cast<std::uint32_t>(height_));
    // The explicit length matters: a plain literal would end at its first zero byte.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlibStored(raw));
    chunk(out, "IEND", "");
    return out;
}

std::string identicon(std::uint64_t seed, int size) {
    // splitmix64 spreads neighbouring ids over different patterns.
    auto next = [&seed] {
        // `seed` is captured by reference, so each call advances it and returns a new value.
        seed += 0x9E3779B97F4A7C15ull;
        auto z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    auto bits = next();
    // Channels fall in 60..187, which keeps the blocks darker than the 240 background.
    Rgb color{static_cast<std::uint8_t>(60 + (bits & 0x7F)), static_cast<std::uint8_t>(60 + ((bits >> 8) & 0x7F)),
              static_cast<std::uint8_t>(60 + ((bits >> 16) & 0x7F))};
    auto pattern = next();
    Canvas canvas(size, size, {240, 240, 240});
    // For size 120 a cell is 20 and the margin 10. Below size 6 the cell is 0 and only the
    // background remains.
    int cell = size / 6, margin = (size - cell * 5) / 2;
    // Fifteen bits choose the left three columns. Columns 0 and 1 are mirrored to 4 and 3, and
    // column 2 lands on itself.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
            if (pattern >> (row * 3 + col) & 1) {
                canvas.fillRect(margin + col * cell, margin + row * cell, cell, cell, color);
                canvas.fillRect(margin + (4 - col) * cell, margin + row * cell, cell, cell, color);
            }
    return canvas.png();
}

}  // namespace lumo::image
