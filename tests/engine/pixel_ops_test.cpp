#include "engine/sources/pixel_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// A w × h buffer whose pixel (x, y) holds the number y * 10 + x in its first byte.
std::vector<uint8_t> Numbered(int w, int h) {
    std::vector<uint8_t> b(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[(size_t(y) * w + x) * 4] = uint8_t(y * 10 + x);
    return b;
}

int At(const std::vector<uint8_t>& b, int w, int x, int y) {
    return b[(size_t(y) * w + x) * 4];
}

TEST(CopyRect, ClipsShiftsAndHonoursRowOrder) {
    const int W = 6, H = 5;
    const std::vector<uint8_t> src = Numbered(W, H);
    struct Case {
        const char* name;
        int sx, sy, dx, dy, w, h, mode;
        // (destination x, y) → expected source pixel (x, y), or -1 for untouched
        int checkX, checkY, fromX, fromY;
    };
    const Case cases[] = {
        {"plain copy", 1, 1, 2, 2, 2, 2, 0, 3, 3, 2, 2},
        {"negative source position shifts the destination", -1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 0},
        {"negative destination position shifts the source", 0, 0, -2, 0, 4, 1, 0, 0, 0, 2, 0},
        {"clipped at the destination's right edge", 0, 0, 5, 0, 3, 1, 0, 5, 0, 0, 0},
        {"bottom-up source: row 0 is the last memory row", 0, 0, 0, 0, 1, 1, kSourceBottomUp, 0, 0,
         0, H - 1},
        {"bottom-up destination: row 0 goes to the last memory row", 0, 0, 0, 0, 1, 1,
         kDestinationBottomUp, 0, H - 1, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(size_t(W) * H * 4, 0xEE);
        CopyRect(src.data(), W, H, c.sx, c.sy, dst.data(), W, H, c.dx, c.dy, c.w, c.h, c.mode);
        EXPECT_EQ(At(dst, W, c.checkX, c.checkY), At(src, W, c.fromX, c.fromY)) << c.name;
    }
    // Nothing outside the clipped area is written.
    std::vector<uint8_t> dst(size_t(W) * H * 4, 0xEE);
    CopyRect(src.data(), W, H, 0, 0, dst.data(), W, H, 4, 3, 10, 10, 0);
    EXPECT_EQ(At(dst, W, 3, 3), 0xEE);
    EXPECT_EQ(At(dst, W, 4, 2), 0xEE);
    EXPECT_EQ(At(dst, W, 5, 4), At(src, W, 1, 1));
}

TEST(FramesDiffer, FindsOneChangedByteAnywhere) {
    const size_t n = 1920 * 4 * 3 + 12;  // not a multiple of any vector width
    std::vector<uint8_t> a(n, 7), b(n, 7);
    EXPECT_FALSE(FramesDiffer(a.data(), b.data(), n));
    for (size_t at : {size_t(0), size_t(31), size_t(127), size_t(128), n / 2, n - 13, n - 1}) {
        b[at] = 8;
        EXPECT_TRUE(FramesDiffer(a.data(), b.data(), n))
            << "byte " << at << " (" << FramesDifferKind() << ")";
        b[at] = 7;
    }
}

TEST(BlendCursor, DrawsPremultipliedPixelsOverTheBackgroundClipped) {
    const int W = 4, H = 4;
    std::vector<uint8_t> dst(W * H * 4, 100);
    // 2 × 2 cursor: opaque red, transparent, half-transparent white (premultiplied), opaque black.
    const uint32_t cursor[4] = {0xFFFF0000u, 0x00000000u, 0x80808080u, 0xFF000000u};
    BlendCursor(cursor, 2, 2, dst.data(), W, H, 3, 3);  // only the top-left pixel lands
    EXPECT_EQ(dst[(3 * W + 3) * 4 + 2], 255);           // red channel
    EXPECT_EQ(dst[(3 * W + 3) * 4 + 0], 0);             // blue channel
    BlendCursor(cursor, 2, 2, dst.data(), W, H, 0, 0);
    EXPECT_EQ(dst[(0 * W + 1) * 4 + 0], 100) << "transparent pixels leave the background";
    EXPECT_NEAR(dst[(1 * W + 0) * 4 + 0], 128 + 100 * 127 / 255, 1) << "half white over grey";
    EXPECT_EQ(dst[(1 * W + 1) * 4 + 1], 0);
}

}  // namespace
}  // namespace orvane
