/*
 * Paints changes into whole macroblocks of a picture and builds the mask that marks the same
 * macroblocks. The filling patterns go through ForEachPixel, which visits luma pixels and halves
 * the coordinates for chroma, so each chroma sample is written up to four times and the last write
 * stays. A test gives one macroblock list to both a Draw function and MaskOf.
 */
#include "tests/support/h264_changes.h"

#include <algorithm>
#include <random>

namespace orvane::test {

namespace {

// Rows stop at the picture's height, but columns are not cut: a listed macroblock must have all 16
// columns inside the width.
void ForEachPixel(TestPicture& p, const std::vector<Mb>& mbs,
                  const std::function<void(int x, int y)>& f) {
    for (const Mb& m : mbs)
        for (int y = m.y * 16; y < std::min(m.y * 16 + 16, p.height); ++y)
            for (int x = m.x * 16; x < m.x * 16 + 16; ++x)
                f(x, y);
}

}  // namespace

void DrawPointer(TestPicture& p, const std::vector<Mb>& mbs) {
    // The list must not be empty. The arrow covers columns 5 to 18 and rows 3 to 23 from the
    // macroblock's corner, so it reaches the right and lower neighbours.
    const int ox = mbs[0].x * 16 + 5, oy = mbs[0].y * 16 + 3;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x <= y * 2 / 3 && ox + x < p.width && oy + y < p.height; ++x)
            p.At(0, ox + x, oy + y) = (x == 0 || x == y * 2 / 3 || y == 20) ? 0 : 255;
}

void DrawText(TestPicture& p, const std::vector<Mb>& mbs) {
    ForEachPixel(p, mbs, [&](int x, int y) {
        const int gx = x % 9, gy = y % 16;
        const bool ink = gy >= 2 && gy < 13 &&
                         (gx == 1 || gx == 2 || (gy == 7 && gx < 7) || (gx == 6 && (x / 9) % 2));
        p.At(0, x, y) = ink ? 20 : 240;
        p.At(1, x / 2, y / 2) = ink ? 150 : 128;
    });
}

void DrawFlat(TestPicture& p, const std::vector<Mb>& mbs) {
    ForEachPixel(p, mbs, [&](int x, int y) {
        p.At(0, x, y) = 90;
        p.At(1, x / 2, y / 2) = 160;
        p.At(2, x / 2, y / 2) = 100;
    });
}

void DrawNoise(TestPicture& p, const std::vector<Mb>& mbs) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    ForEachPixel(p, mbs, [&](int x, int y) {
        p.At(0, x, y) = uint8_t(random());
        p.At(1, x / 2, y / 2) = uint8_t(random());
        p.At(2, x / 2, y / 2) = uint8_t(random());
    });
}

void DrawRamp(TestPicture& p, const std::vector<Mb>& mbs) {
    ForEachPixel(p, mbs, [&](int x, int y) {
        p.At(0, x, y) = uint8_t(200 - (x % 16) * 5 - (y % 16) * 3 + ((x + y) % 11 == 0 ? -90 : 0));
        p.At(2, x / 2, y / 2) = uint8_t(90 + (y % 16) * 4);
    });
}

ChangedBlocks MaskOf(int width, int height, const std::vector<Mb>& mbs) {
    ChangedBlocks changed;
    changed.Reset(width, height);
    changed.Clear();
    for (const Mb& m : mbs)
        changed.Mark({m.x * 16, m.y * 16, 16, 16});
    return changed;
}

}  // namespace orvane::test
