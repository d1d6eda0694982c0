#include "bench/scene_texture.h"

#include <cmath>

namespace orvane::bench {

namespace {

// A desktop-like picture: soft gradients, a grid of coloured tiles with darker frames and
// rows of text-like strokes. Smooth enough that the encoder finds motion in it, detailed
// enough that every moved pixel really changes.
uint32_t TexturePixel(int x, int y, int ripple) {
    const int tileX = x / 160, tileY = y / 120, inX = x % 160, inY = y % 120;
    const uint32_t base = uint32_t(0x30 + ((tileX * 37 + tileY * 91) % 5) * 0x20);
    int r = int(base) + (x * 64) / 2560;
    int g = 0x50 + ((tileX * 13 + tileY * 7) % 7) * 0x18 + (y * 48) / 1440;
    int b = 0x90 + ((tileX + tileY) % 3) * 0x20 - (x * 32) / 2560;
    if (inX < 3 || inY < 3)
        r = g = b = 0x20;  // tile frames
    // Text-like strokes in the lower half of each tile.
    if (inY > 60 && inY < 108 && (inY / 6) % 2 == 0 && inX > 12 && inX < 148 &&
        ((inX / 7 + inY / 12 + tileX) % 5) != 0) {
        r = g = b = 0xF0;
    }
    auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return clamp(r + ripple) << 16 | clamp(g + ripple) << 8 | clamp(b + ripple);
}

// Back and forth over `range`.
int Bounce(int v, int range) {
    v %= 2 * range;
    return v < range ? v : 2 * range - v;
}

}  // namespace

std::vector<uint32_t> SceneTexture(int width, int height) {
    const int w = width + kPanX, h = height + kPanY;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    // Gentle ripples everywhere, from tables: the scene has to be up in a moment.
    std::vector<double> waveX(static_cast<size_t>(w)), waveY(static_cast<size_t>(h));
    for (int x = 0; x < w; ++x)
        waveX[size_t(x)] = 12 * std::sin(x * 0.05);
    for (int y = 0; y < h; ++y)
        waveY[size_t(y)] = std::cos(y * 0.07);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] =
                TexturePixel(x, y, int(waveX[size_t(x)] * waveY[size_t(y)]));
    return pixels;
}

int MotionPanX(uint32_t number) {
    return Bounce(int(number) * 6, kPanX);
}

int MotionPanY(uint32_t number) {
    return Bounce(int(number) * 3, kPanY);
}

}  // namespace orvane::bench
