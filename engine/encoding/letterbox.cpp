#include "engine/encoding/letterbox.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace orvane {

ScreenRect FitKeepingAspect(int sourceWidth, int sourceHeight, int width, int height) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return {0, 0, width, height};
    // Whole numbers throughout: the same inputs give the same place on every machine.
    int fitWidth = width;
    int fitHeight = int(int64_t(sourceHeight) * width / sourceWidth);
    if (fitHeight > height) {
        fitHeight = height;
        fitWidth = int(int64_t(sourceWidth) * height / sourceHeight);
    }
    // Within a pixel or two of the whole picture: the whole picture, nothing to pad.
    if (width - fitWidth < 2)
        fitWidth = width;
    if (height - fitHeight < 2)
        fitHeight = height;
    fitWidth = fitWidth == width ? width : std::max(2, fitWidth & ~1);
    fitHeight = fitHeight == height ? height : std::max(2, fitHeight & ~1);
    const int x = ((width - fitWidth) / 2) & ~1;
    const int y = ((height - fitHeight) / 2) & ~1;
    return {x, y, fitWidth, fitHeight};
}

void PlanesAt(const AVFrame& picture, const ScreenRect& rect, uint8_t* data[4]) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    for (int plane = 0; plane < 4; ++plane) {
        data[plane] = picture.data[plane];
        if (desc == nullptr || picture.data[plane] == nullptr)
            continue;
        // The step of a component in this plane is its bytes per pixel there (2 for NV12's
        // interleaved chroma, 4 for BGRA).
        int step = 1;
        for (int c = 0; c < desc->nb_components; ++c)
            if (desc->comp[c].plane == plane)
                step = desc->comp[c].step;
        const bool chroma = plane == 1 || plane == 2;
        const int x = chroma ? rect.x >> desc->log2_chroma_w : rect.x;
        const int y = chroma ? rect.y >> desc->log2_chroma_h : rect.y;
        data[plane] += ptrdiff_t(y) * picture.linesize[plane] + ptrdiff_t(x) * step;
    }
}

void FillBlack(AVFrame& picture) {
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i)
        linesizes[i] = picture.linesize[i];
    av_image_fill_black(
        picture.data, linesizes, AVPixelFormat(picture.format),
        picture.color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG,
        picture.width, picture.height);
}

}  // namespace orvane
