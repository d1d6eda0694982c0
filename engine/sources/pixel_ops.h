// Pixel work of the screen path: change detection, rectangle copies between BGRA buffers of
// either row order, and drawing the cursor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// True when any byte of the two buffers differs. The fastest version the processor offers
// (AVX2, SSE2, memcmp) is picked once, at the first call.
bool FramesDiffer(const uint8_t* a, const uint8_t* b, size_t byteCount);

// Which implementation FramesDiffer uses: "avx2", "sse2" or "memcmp".
const char* FramesDifferKind();

// Copy modes: bit 1 = the source rows are stored bottom-up, bit 0 = the destination rows are.
// Row y of a bottom-up buffer of height h lies at memory row h - 1 - y.
inline constexpr int kSourceBottomUp = 2;
inline constexpr int kDestinationBottomUp = 1;

// Copies a w × h rectangle of 32-bit pixels from (sx, sy) of the source to (dx, dy) of the
// destination (strides are width × 4), clipped against both buffers; a negative position
// shifts both sides.
void CopyRect(const uint8_t* src, int srcWidth, int srcHeight, int sx, int sy, uint8_t* dst,
              int dstWidth, int dstHeight, int dx, int dy, int w, int h, int mode);

// Draws a cursor picture (premultiplied ARGB as 32-bit words, top-down, `width` × `height`)
// over a BGRA buffer (top-down, stride `dstWidth` × 4) with its top-left corner at (x, y),
// clipped to the buffer.
void BlendCursor(const uint32_t* cursor, int width, int height, uint8_t* dst, int dstWidth,
                 int dstHeight, int x, int y);

}  // namespace orvane
