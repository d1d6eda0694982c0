// A screen picture of another size than the recording's, scaled in whole with its shape kept:
// after a resolution change the recording keeps its picture size and the new screen fills as
// much of it as it can, the rest black, rather than being stretched into it.
#pragma once

#include <cstdint>

#include "platform/screen_rect.h"

struct AVFrame;

namespace orvane {

// Where a `sourceWidth` × `sourceHeight` picture goes in a `width` × `height` one: as large as
// fits with the source's aspect ratio, centred. Edges are even, as each chroma sample of a
// 4:2:0 picture covers 2 × 2 pixels (a picture of the same shape fills all of it).
ScreenRect FitKeepingAspect(int sourceWidth, int sourceHeight, int width, int height);

// `picture`'s planes moved to `rect`, for a scaler to write into that part only.
void PlanesAt(const AVFrame& picture, const ScreenRect& rect, uint8_t* data[4]);

// Paints all of `picture` black (limited-range black for YUV pictures).
void FillBlack(AVFrame& picture);

}  // namespace orvane
