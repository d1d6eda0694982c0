// Converting screen pictures to the encoder's YUV 4:2:0 a rectangle at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/ffmpeg_ptr.h"
#include "engine/encoding/screen_convert.h"

namespace orvane {
namespace {

// A BGRA picture whose every pixel differs from its neighbours, so that a pixel converted
// from the wrong place shows.
std::vector<uint8_t> Pattern(int width, int height) {
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
            // The sums wrap at 256; the different factors for x and y keep the channels from
            // repeating together.
            p[0] = uint8_t(x * 37 + y * 11);
            p[1] = uint8_t(x * 5 + y * 71);
            p[2] = uint8_t(x * 13 + y * 3 + 40);
            p[3] = 255;
        }
    return bgra;
}

// Makes a YUV 4:2:0 frame with every byte set to a known fill, so that untouched pixels can be
// recognised. Sizes are rounded up to even because each chroma sample covers 2 by 2 pixels: 33 by
// 27 becomes 34 by 28.
FramePtr Picture(int width, int height, uint8_t fill) {
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = (width + 1) & ~1;
    f->height = (height + 1) & ~1;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? f->height : f->height / 2;
        // Rows are linesize bytes apart, which may be more than the width; the fill covers that
        // padding too.
        for (int y = 0; y < rows; ++y)
            std::fill_n(f->data[plane] + y * f->linesize[plane], f->linesize[plane], fill);
    }
    return f;
}

uint8_t At(const AVFrame& f, int plane, int x, int y) {
    return f.data[plane][y * f.linesize[plane] + x];
}

TEST(ScreenConvert, PureColoursGiveStudioRangeValues) {
    struct Case {
        uint8_t r, g, b;
        int y, u, v;
    };
    // Studio range puts luma between 16 for black and 235 for white, and chroma at 128 for greys.
    // The tolerances of 1 and 2 leave room for rounding in the conversion.
    const Case cases[] = {
        {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},   {255, 0, 0, 82, 90, 240},
        {0, 255, 0, 145, 54, 34},       {0, 0, 255, 41, 240, 110},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bgra(4 * 4 * 4);
        for (size_t i = 0; i < bgra.size(); i += 4)
            bgra[i] = c.b, bgra[i + 1] = c.g, bgra[i + 2] = c.r, bgra[i + 3] = 255;
        FramePtr f = Picture(4, 4, 0);
        // The stride is in bytes: 4 pixels of 4 bytes make 16.
        ConvertRectToI420(bgra.data(), 16, 4, 4, {0, 0, 4, 4}, *f);
        EXPECT_NEAR(At(*f, 0, 3, 3), c.y, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_NEAR(At(*f, 1, 1, 1), c.u, 2);
        EXPECT_NEAR(At(*f, 2, 1, 1), c.v, 2);
    }
}

// Whatever rectangles a picture is converted in, the result is the one of converting it
// whole; odd sizes repeat their last column and row into the encoder's extra ones.
TEST(ScreenConvert, PiecesAddUpToTheWholePicture) {
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{33, 27}}) {
        const std::vector<uint8_t> bgra = Pattern(width, height);
        FramePtr whole = Picture(width, height, 0x55);
        ConvertRectToI420(bgra.data(), width * 4, width, height, {0, 0, width, height}, *whole);
        FramePtr pieces = Picture(width, height, 0x55);
        // The odd edges are deliberate: x = 7 and y = 5 cut through 2 by 2 chroma blocks, so
        // neighbouring pieces share samples and must agree on them. The fifth rectangle runs past
        // the right and bottom edges and must be clipped; the last ends at -1, wholly outside, and
        // must change nothing.
        const ScreenRect rects[] = {{0, 0, 7, 5},           {7, 0, width - 7, 5},
                                    {0, 5, 13, height - 5}, {13, 5, 1, height - 5},
                                    {14, 5, width, height}, {-3, -3, 2, 2}};
        for (const ScreenRect& r : rects)
            ConvertRectToI420(bgra.data(), width * 4, width, height, r, *pieces);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? whole->width : whole->width / 2;
            const int h = plane == 0 ? whole->height : whole->height / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(At(*pieces, plane, x, y), At(*whole, plane, x, y))
                        << width << "x" << height << " plane " << plane << " at " << x << "," << y;
        }
        // At width 33 the frame has a column 33, which must repeat column 32.
        if (width & 1) {
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(At(*whole, 0, width, y), At(*whole, 0, width - 1, y));
        }
        if (height & 1) {
            // Going up to and including width covers the added corner pixel as well. That column
            // exists here because the one case with an odd height also has an odd width.
            for (int x = 0; x <= width; ++x)
                EXPECT_EQ(At(*whole, 0, x, height), At(*whole, 0, x, height - 1));
        }
    }
}

// Only the rectangle, widened to even edges, is written: the rest of the picture keeps what
// it showed.
TEST(ScreenConvert, LeavesEverythingOutsideTheWidenedRectangle) {
    const int width = 40, height = 30;
    const std::vector<uint8_t> bgra = Pattern(width, height);
    FramePtr f = Picture(width, height, 0x55);
    ConvertRectToI420(bgra.data(), width * 4, width, height, {3, 5, 4, 3}, *f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The rectangle spans x 3 to 6 and y 5 to 7; widening to even edges gives x 2 to 7 and
            // y 4 to 7.
            const bool inside = x >= 2 && x < 8 && y >= 4 && y < 8;
            if (!inside) {
                ASSERT_EQ(At(*f, 0, x, y), 0x55) << x << "," << y;
            }
        }
    int written = 0;
    for (int y = 4; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            written += At(*f, 0, x, y) != 0x55;
    // The widened area has 6 * 4 = 24 pixels. Up to four may happen to convert to 0x55 itself and
    // look unwritten.
    EXPECT_GE(written, 20);
    EXPECT_TRUE(CanConvertByRects(*f, width, height));
    // A 34 by 28 frame is accepted for a 33 by 27 picture, since it is that size rounded up; a 40
    // wide frame is refused for a width of 42.
    EXPECT_TRUE(CanConvertByRects(*Picture(33, 27, 0), 33, 27));
    EXPECT_FALSE(CanConvertByRects(*f, width + 2, height));
}

}  // namespace
}  // namespace orvane
