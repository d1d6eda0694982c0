// Turning screen pictures (BGRA) into the encoder's YUV 4:2:0 picture one rectangle at a time:
// a still screen with a moving pointer then costs two small conversions per picture instead
// of a whole screen's.
#pragma once

#include <cstdint>

#include "platform/screen_rect.h"

struct AVFrame;

namespace orvane {

// True when `picture` (YUV 4:2:0, 8 bit) can take `width` × `height` BGRA pictures by
// rectangles: it is the same size, rounded up to even. An odd picture's extra column and row
// repeat its last ones.
bool CanConvertByRects(const AVFrame& picture, int width, int height);

// Converts `rect` of a top-down BGRA picture (`width` × `height`, `stride` bytes a row) into
// the same place of `picture` (BT.601, limited range, as the encoders expect by default).
// The rectangle is first widened to even edges, because each chroma sample covers 2 × 2
// pixels, and clipped to the picture.
void ConvertRectToI420(const uint8_t* bgra, int stride, int width, int height, ScreenRect rect,
                       AVFrame& picture);

}  // namespace orvane
