/*
 * Builds predicted sample blocks from the row above and the column to the left, either of which
 * may be null. PredictLuma and PredictChroma check the mode and pass the copying modes to
 * Directional, while DC modes average whatever edges exist through DcOf. DC therefore succeeds
 * even without neighbours, which gives callers a mode that is always available.
 */
#include "engine/h264/intra_prediction.h"

#include <cstring>

namespace orvane::h264 {

namespace {

int Sum(const uint8_t* p, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return s;
}

void Fill(uint8_t* out, int stride, int size, uint8_t value) {
    for (int y = 0; y < size; ++y)
        std::memset(out + y * stride, value, size_t(size));
}

// The DC of one square: both edges, or the one there is, or the middle of the range.
uint8_t DcOf(const uint8_t* top, const uint8_t* left, int n) {
    // The shift is log2 of n, and one more when both edges add up to 2n samples. Edges of 100 and
    // 103 at n = 4 give (400 + 412 + 4) >> 3 = 102.
    const int shift = n == 4 ? 2 : n == 8 ? 3 : 4;
    if (top && left)
        return uint8_t((Sum(top, n) + Sum(left, n) + n) >> (shift + 1));
    if (left)
        return uint8_t((Sum(left, n) + n / 2) >> shift);
    if (top)
        return uint8_t((Sum(top, n) + n / 2) >> shift);
    return 128;
}

// Every mode other than 0 is treated as horizontal, so callers must filter and translate their
// mode numbers first.
bool Directional(int mode, int size, int stride, const uint8_t* top, const uint8_t* left,
                 uint8_t* out) {
    if (mode == 0) {  // vertical (chroma: 2)
        if (!top)
            return false;
        for (int y = 0; y < size; ++y)
            std::memcpy(out + y * stride, top, size_t(size));
        return true;
    }
    if (!left)
        return false;
    for (int y = 0; y < size; ++y)
        std::memset(out + y * stride, left[y], size_t(size));
    return true;
}

}  // namespace

bool PredictLuma(int mode, int size, const uint8_t* top, const uint8_t* left, uint8_t* out) {
    if (mode == kI16Dc) {
        Fill(out, size, size, DcOf(top, left, size));
        return true;
    }
    if (mode != kI16Vertical && mode != kI16Horizontal)
        return false;
    return Directional(mode, size, size, top, left, out);
}

bool PredictChroma(int mode, const uint8_t* top, const uint8_t* left, uint8_t* out) {
    if (mode == kChromaVertical || mode == kChromaHorizontal)
        return Directional(mode == kChromaVertical ? 0 : 1, 8, 8, top, left, out);
    if (mode != kChromaDc)
        return false;
    // Each quarter from its own edges: the top-right quarter prefers the samples above it,
    // the bottom-left one those to its left.
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2) * 4, y = (q / 2) * 4;
        const uint8_t* t = top ? top + x : nullptr;
        const uint8_t* l = left ? left + y : nullptr;
        // The preferred edge drops the other one only if it exists; otherwise the remaining edge
        // still serves. Quarters 0 and 3 use both.
        if (q == 1 && t)
            l = nullptr;
        if (q == 2 && l)
            t = nullptr;
        uint8_t* o = out + y * 8 + x;
        for (int r = 0; r < 4; ++r)
            std::memset(o + r * 8, DcOf(t, l, 4), 4);
    }
    return true;
}

}  // namespace orvane::h264
