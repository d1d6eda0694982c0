/*
 * Paints a test picture into planar 4:2:2 buffers in video range and exports it as packed YUYV or
 * as full-range planes for a JPEG encoder. Paint covers every pixel, so one object serves a whole
 * stream without clearing; the exports only read what the last Paint left.
 */
#include "platform/synthetic_picture.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

struct Yuv {
    uint8_t y, u, v;
};

// BT.601 video range.
constexpr Yuv kWhite{235, 128, 128};
constexpr Yuv kBlack{16, 128, 128};
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kBlue{41, 240, 110};

uint8_t Clamp(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

}  // namespace

SyntheticPicture::SyntheticPicture(int width, int height)
    : width_(width),
      height_(height),
      chromaWidth_((width + 1) / 2),
      y_(size_t(width) * height),
      u_(size_t(chromaWidth_) * height),
      v_(size_t(chromaWidth_) * height) {
    for (int i = 0; i < 256; ++i) {
        // Stretches 16..235 to 0..255; the 109 is half the divisor, for rounding. Red's luma 81
        // becomes (65 * 255 + 109) / 219 = 76.
        fullLuma_[i] = Clamp(((i - 16) * 255 + 109) / 219);
        // Division truncates toward zero, so the half added takes the sign of the offset. 240
        // gives 128 + 128 = 256, which Clamp brings to 255.
        fullChroma_[i] = Clamp(128 + ((i - 128) * 255 + (i >= 128 ? 112 : -112)) / 224);
    }
}

// Fills x0 up to but not including x1, cut to the picture's width, so code blocks may run off a
// narrow picture. The row is not checked.
void SyntheticPicture::FillRow(int row, int x0, int x1, uint8_t y, uint8_t u, uint8_t v) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (x0 >= x1)
        return;
    std::memset(y_.data() + size_t(row) * width_ + x0, y, size_t(x1 - x0));
    // A chroma sample belongs to the pixel pair it starts.
    const int c0 = (x0 + 1) / 2, c1 = (x1 + 1) / 2;
    // Pixel 3 alone (x0 = 3, x1 = 4) gives c0 = c1 = 2: only its luma changes, as its chroma
    // belongs to the pair begun by pixel 2.
    if (c0 >= c1)
        return;
    std::memset(u_.data() + size_t(row) * chromaWidth_ + c0, u, size_t(c1 - c0));
    std::memset(v_.data() + size_t(row) * chromaWidth_ + c0, v, size_t(c1 - c0));
}

void SyntheticPicture::Paint(int64_t number, int brightness) {
    const Yuv grey{uint8_t(16 + std::clamp(brightness, 0, 255) * 219 / 255), 128, 128};
    const int half = height_ / 2;
    // Moves 8 pixels a picture and wraps while the bar still fits: at width 640 it is back at 0
    // with picture 78. The width test also avoids a remainder by zero.
    const int barX = width_ > 16 ? int((number * 8) % (width_ - 16)) : 0;
    for (int row = 0; row < height_; ++row) {
        if (row >= half) {
            FillRow(row, 0, width_ / 2, kRed.y, kRed.u, kRed.v);
            FillRow(row, width_ / 2, width_, kBlue.y, kBlue.u, kBlue.v);
            continue;
        }
        FillRow(row, 0, width_, grey.y, grey.u, grey.v);
        if (row < kSyntheticCodeBlock) {
            for (int bit = 0; bit < kSyntheticCodeBits; ++bit) {
                // The highest bit is leftmost, so number 5 ends in white, black, white. Higher
                // bits than the code holds are dropped, and the numbers then repeat.
                const bool one = (number >> (kSyntheticCodeBits - 1 - bit)) & 1;
                const Yuv& c = one ? kWhite : kBlack;
                FillRow(row, bit * kSyntheticCodeBlock, (bit + 1) * kSyntheticCodeBlock, c.y, c.u,
                        c.v);
            }
        } else if (row >= 2 * kSyntheticCodeBlock) {
            FillRow(row, barX, barX + 16, kWhite.y, kWhite.u, kWhite.v);
        }
    }
}

void SyntheticPicture::PackYuyv(uint8_t* out, int stride) const {
    for (int row = 0; row < height_; ++row) {
        const uint8_t* y = y_.data() + size_t(row) * width_;
        const uint8_t* u = u_.data() + size_t(row) * chromaWidth_;
        const uint8_t* v = v_.data() + size_t(row) * chromaWidth_;
        uint8_t* o = out + size_t(row) * stride;
        for (int c = 0; c < chromaWidth_; ++c) {
            const int x = 2 * c;
            o[4 * c + 0] = y[x];
            o[4 * c + 1] = u[c];
            // An odd width has no partner for its last pixel, so that pixel is doubled to complete
            // the group.
            o[4 * c + 2] = x + 1 < width_ ? y[x + 1] : y[x];
            o[4 * c + 3] = v[c];
        }
    }
}

// Each plane has its own stride because an encoder's frame may pad its rows; the padding is left
// untouched.
void SyntheticPicture::CopyFullRange(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v,
                                     int vStride) const {
    for (int row = 0; row < height_; ++row) {
        const uint8_t* sy = y_.data() + size_t(row) * width_;
        const uint8_t* su = u_.data() + size_t(row) * chromaWidth_;
        const uint8_t* sv = v_.data() + size_t(row) * chromaWidth_;
        uint8_t* dy = y + size_t(row) * yStride;
        uint8_t* du = u + size_t(row) * uStride;
        uint8_t* dv = v + size_t(row) * vStride;
        for (int x = 0; x < width_; ++x)
            dy[x] = fullLuma_[sy[x]];
        for (int c = 0; c < chromaWidth_; ++c) {
            du[c] = fullChroma_[su[c]];
            dv[c] = fullChroma_[sv[c]];
        }
    }
}

}  // namespace orvane
