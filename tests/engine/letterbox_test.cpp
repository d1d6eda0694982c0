#include "engine/encoding/letterbox.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace orvane {
namespace {

TEST(Letterbox, AScreenOfAnotherShapeFitsWholeAndCentredWithEvenEdges) {
    struct Case {
        int sw, sh, w, h;
        ScreenRect fit;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},    // unchanged
        {1280, 720, 1920, 1080, {0, 0, 1920, 1080}},     // smaller, the same shape
        {1280, 1024, 1920, 1080, {284, 0, 1350, 1080}},  // taller: bars left and right
        {1280, 720, 3200, 1080, {640, 0, 1920, 1080}},   // a wide desktop shrunk to one monitor
        {3200, 1080, 1920, 1080, {0, 216, 1920, 648}},   // wider: bars above and below
        {1366, 768, 1920, 1080, {0, 0, 1920, 1080}},     // within a pixel of the shape
        {1080, 1920, 1920, 1080, {656, 0, 606, 1080}},   // turned upright: 607 made even
        {1921, 1081, 1920, 1080, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        const ScreenRect r = FitKeepingAspect(c.sw, c.sh, c.w, c.h);
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(r.x, c.fit.x);
        EXPECT_EQ(r.y, c.fit.y);
        EXPECT_EQ(r.width, c.fit.width);
        EXPECT_EQ(r.height, c.fit.height);
    }
}

// A white picture scaled into the middle of a 64 × 32 picture of each kind the encoders take:
// white inside the fitted part, black outside, in every plane.
TEST(Letterbox, TheScalerWritesTheFittedPartAndTheBarsAreBlack) {
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_BGR0}) {
        SCOPED_TRACE(format);
        AVFrame* out = av_frame_alloc();
        out->format = format;
        out->width = 64;
        out->height = 32;
        ASSERT_EQ(av_frame_get_buffer(out, 0), 0);
        const ScreenRect fit = FitKeepingAspect(16, 16, 64, 32);
        ASSERT_EQ(fit.x, 16);
        ASSERT_EQ(fit.width, 32);
        std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
        const uint8_t* source = white.data();
        const int stride = 16 * 4;
        SwsContext* scaler = sws_getContext(16, 16, AV_PIX_FMT_BGRA, fit.width, fit.height, format,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr);
        ASSERT_NE(scaler, nullptr);
        FillBlack(*out);
        uint8_t* planes[4];
        PlanesAt(*out, fit, planes);
        sws_scale(scaler, &source, &stride, 0, 16, planes, out->linesize);
        sws_freeContext(scaler);
        // The first byte of each pixel's first plane: luma, or blue.
        const int bytes = format == AV_PIX_FMT_BGR0 ? 4 : 1;
        const uint8_t black = format == AV_PIX_FMT_BGR0 ? 0 : 16;
        const uint8_t bright = format == AV_PIX_FMT_BGR0 ? 0xF0 : 0xE0;
        for (int y = 0; y < 32; y += 5) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t v = out->data[0][y * out->linesize[0] + x * bytes];
                if (x < fit.x || x >= fit.x + fit.width)
                    EXPECT_EQ(v, black) << x << "," << y;
                else
                    EXPECT_GE(v, bright) << x << "," << y;
            }
        }
        if (format != AV_PIX_FMT_BGR0) {
            // Neutral chroma everywhere: black bars and a white middle alike.
            const int planesChroma = format == AV_PIX_FMT_NV12 ? 1 : 2;
            for (int p = 1; p <= planesChroma; ++p)
                for (int x = 0; x < (format == AV_PIX_FMT_NV12 ? 64 : 32); ++x)
                    EXPECT_NEAR(out->data[p][4 * out->linesize[p] + x], 128, 3) << p << "," << x;
        }
        av_frame_free(&out);
    }
}

}  // namespace
}  // namespace orvane
