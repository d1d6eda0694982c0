#include "engine/encoding/screen_convert.h"

#include <algorithm>
#include <cstring>

#include <libyuv/convert_from_argb.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace orvane {

bool CanConvertByRects(const AVFrame& picture, int width, int height) {
    return picture.format == AV_PIX_FMT_YUV420P && width > 0 && height > 0 &&
           picture.width == ((width + 1) & ~1) && picture.height == ((height + 1) & ~1);
}

void ConvertRectToI420(const uint8_t* bgra, int stride, int width, int height, ScreenRect rect,
                       AVFrame& picture) {
    rect = IntersectRect(rect, {0, 0, width, height});
    if (rect.Empty())
        return;
    const int x0 = rect.x & ~1, y0 = rect.y & ~1;
    const int x1 = std::min(width, (rect.x + rect.width + 1) & ~1);
    const int y1 = std::min(height, (rect.y + rect.height + 1) & ~1);
    const int cx = x0 / 2, cy = y0 / 2;
    uint8_t* y = picture.data[0] + ptrdiff_t(y0) * picture.linesize[0] + x0;
    uint8_t* u = picture.data[1] + ptrdiff_t(cy) * picture.linesize[1] + cx;
    uint8_t* v = picture.data[2] + ptrdiff_t(cy) * picture.linesize[2] + cx;
    // libyuv's "ARGB" is a little-endian 32-bit word, which in memory is B, G, R, A: ours.
    libyuv::ARGBToI420(bgra + ptrdiff_t(y0) * stride + ptrdiff_t(x0) * 4, stride, y,
                       picture.linesize[0], u, picture.linesize[1], v, picture.linesize[2], x1 - x0,
                       y1 - y0);
    // An odd-sized picture is encoded one pixel larger: repeat its edge rather than show
    // whatever the buffer held. Chroma already covers the half pixel.
    uint8_t* luma = picture.data[0];
    const ptrdiff_t ls = picture.linesize[0];
    if ((width & 1) && x1 == width) {
        for (int row = y0; row < y1; ++row)
            luma[row * ls + width] = luma[row * ls + width - 1];
    }
    if ((height & 1) && y1 == height) {
        const int end = x1 == width ? picture.width : x1;
        std::memcpy(luma + height * ls + x0, luma + (height - 1) * ls + x0, size_t(end - x0));
    }
}

}  // namespace orvane
