/*
 * Compares, copies and composites 32-bit pixel buffers on the CPU. Comparison goes through a
 * function pointer chosen from the processor's features and kept with its name, so the reported
 * kind is the one in use. Copying and cursor drawing first reduce their area to what lies inside
 * the buffers, then work row by row; an area wholly outside changes nothing. Buffers belong to the
 * caller and must be as large as the dimensions passed with them.
 */
#include "engine/sources/pixel_ops.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

// The target attribute lets this one function use AVX2 whatever the build's baseline, so it may
// run only after the processor check in PickDiffer. Loads are unaligned, so the buffers need no
// particular alignment.
__attribute__((target("avx2"))) bool DifferAvx2(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        __m256i x0 = _mm256_xor_si256(_mm256_loadu_si256((const __m256i*)(a + i)),
                                      _mm256_loadu_si256((const __m256i*)(b + i)));
        __m256i x1 = _mm256_xor_si256(_mm256_loadu_si256((const __m256i*)(a + i + 32)),
                                      _mm256_loadu_si256((const __m256i*)(b + i + 32)));
        __m256i x2 = _mm256_xor_si256(_mm256_loadu_si256((const __m256i*)(a + i + 64)),
                                      _mm256_loadu_si256((const __m256i*)(b + i + 64)));
        __m256i x3 = _mm256_xor_si256(_mm256_loadu_si256((const __m256i*)(a + i + 96)),
                                      _mm256_loadu_si256((const __m256i*)(b + i + 96)));
        // XOR leaves bits set where the inputs differ, so this is zero exactly when all 128 bytes
        // match; testz then returns 1.
        __m256i any = _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_or_si256(x2, x3));
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    // Fewer than 128 bytes are left: with n = 300 the loop covers 256 and memcmp the last 44.
    return std::memcmp(a + i, b + i, n - i) != 0;
}

__attribute__((target("sse2"))) bool DifferSse2(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i x0 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(a + i)),
                                   _mm_loadu_si128((const __m128i*)(b + i)));
        __m128i x1 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(a + i + 16)),
                                   _mm_loadu_si128((const __m128i*)(b + i + 16)));
        __m128i x2 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(a + i + 32)),
                                   _mm_loadu_si128((const __m128i*)(b + i + 32)));
        __m128i x3 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(a + i + 48)),
                                   _mm_loadu_si128((const __m128i*)(b + i + 48)));
        __m128i any = _mm_or_si128(_mm_or_si128(x0, x1), _mm_or_si128(x2, x3));
        // SSE2 has no zero test for a whole register, so each byte is compared with zero; the mask
        // 0xFFFF means all 16 were zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
            return true;
    }
    return std::memcmp(a + i, b + i, n - i) != 0;
}

bool DifferMemcmp(const uint8_t* a, const uint8_t* b, size_t n) {
    return std::memcmp(a, b, n) != 0;
}

struct DifferImpl {
    bool (*fn)(const uint8_t*, const uint8_t*, size_t);
    const char* kind;
};

const DifferImpl& PickDiffer() {
    // A static local is initialised once even when several threads arrive together.
    static const DifferImpl impl = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2")) {
            return DifferImpl{DifferAvx2, "avx2"};
        }
        if (__builtin_cpu_supports("sse") && __builtin_cpu_supports("sse2")) {
            return DifferImpl{DifferSse2, "sse2"};
        }
        return DifferImpl{DifferMemcmp, "memcmp"};
    }();
    return impl;
}

}  // namespace

bool FramesDiffer(const uint8_t* a, const uint8_t* b, size_t byteCount) {
    return PickDiffer().fn(a, b, byteCount);
}

const char* FramesDifferKind() {
    return PickDiffer().kind;
}

void CopyRect(const uint8_t* src, int srcWidth, int srcHeight, int sx, int sy, uint8_t* dst,
              int dstWidth, int dstHeight, int dx, int dy, int w, int h, int mode) {
    // Negative positions shift both sides by the same amount.
    if (sx < 0) {
        // With sx = -3, dx = 0 and w = 10 this gives sx = 0, dx = 3 and w = 7.
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    // Tested after the source side, which may already have raised dx to zero or more. This step
    // only raises sx, so neither ends negative.
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min({w, srcWidth - sx, dstWidth - dx});
    h = std::min({h, srcHeight - sy, dstHeight - dy});
    if (w <= 0 || h <= 0)
        return;
    const size_t srcStride = size_t(srcWidth) * 4, dstStride = size_t(dstWidth) * 4;
    for (int row = 0; row < h; ++row) {
        // Positions count from the top of the picture: in a bottom-up buffer of 100 rows, row 0 is
        // memory row 99.
        const int srcRow = (mode & kSourceBottomUp) ? srcHeight - 1 - (sy + row) : sy + row;
        const int dstRow = (mode & kDestinationBottomUp) ? dstHeight - 1 - (dy + row) : dy + row;
        std::memcpy(dst + dstRow * dstStride + size_t(dx) * 4,
                    src + srcRow * srcStride + size_t(sx) * 4, size_t(w) * 4);
    }
}

void BlendCursor(const uint32_t* cursor, int width, int height, uint8_t* dst, int dstWidth,
                 int dstHeight, int x, int y) {
    // The visible part in cursor coordinates: x = -5 starts at cursor column 5, which lands on
    // buffer column 0.
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(width, dstWidth - x), y1 = std::min(height, dstHeight - y);
    for (int cy = y0; cy < y1; ++cy) {
        uint8_t* row = dst + (size_t(y + cy) * dstWidth + x) * 4;
        const uint32_t* in = cursor + size_t(cy) * width;
        for (int cx = x0; cx < x1; ++cx) {
            const uint32_t p = in[cx];
            const uint32_t a = p >> 24;
            if (a == 0)
                continue;
            uint8_t* px = row + size_t(cx) * 4;
            // Premultiplied "over": dst = src + dst × (1 − alpha).
            const uint32_t keep = 255 - a;
            // Adding 127 rounds to nearest: colour 64 with alpha 128 over 200 gives 64 + 25527 /
            // 255 = 164. A premultiplied colour does not exceed its alpha, so the sum fits a byte.
            // The fourth byte stays as it was.
            px[0] = uint8_t((p & 0xFF) + (px[0] * keep + 127) / 255);
            px[1] = uint8_t(((p >> 8) & 0xFF) + (px[1] * keep + 127) / 255);
            px[2] = uint8_t(((p >> 16) & 0xFF) + (px[2] * keep + 127) / 255);
        }
    }
}

}  // namespace orvane
