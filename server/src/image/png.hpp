#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::image {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A simple RGB canvas, encoded as PNG without an external codec.
class Canvas {
public:
    Canvas(int width, int height, Rgb fill);
    void fillRect(int x, int y, int w, int h, Rgb color);
    void fillCircle(int cx, int cy, int radius, Rgb color);
    std::string png() const;

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

// A symmetric 5x5 block pattern coloured from the seed: default avatars.
std::string identicon(std::uint64_t seed, int size = 120);

}  // namespace lumo::image
