// Pictures and streams for the tests of our own H.264 pictures: a synthetic desktop and its
// changes, x264's encoding of it (the reference picture ours follow), the stream turned to
// explicit picture order counts with our parameter set beside x264's, and decoders to read
// it back with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/h264/changed_picture.h"
#include "engine/h264/stream_syntax.h"

namespace orvane::test {

struct TestPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> plane[3];

    TestPicture() = default;
    TestPicture(int w, int h);
    int Stride(int p) const { return p ? (width + 1) / 2 : width; }
    uint8_t& At(int p, int x, int y) { return plane[p][size_t(y) * size_t(Stride(p)) + size_t(x)]; }
    uint8_t At(int p, int x, int y) const {
        return plane[p][size_t(y) * size_t(Stride(p)) + size_t(x)];
    }
    h264::Yuv420View View() const;
};

// Sample for sample the same picture.
bool SamePicture(const TestPicture& a, const TestPicture& b);

// A desktop: a soft gradient, a window with lines of glyph-like strokes, and a flat panel.
TestPicture Desktop(int width, int height);

// x264 (through libavcodec) at a constant quantiser: one Annex B packet per picture, the
// parameter sets in the first. `params` go to x264-params.
std::vector<std::vector<uint8_t>> EncodeWithX264(const std::vector<TestPicture>& pictures, int qp,
                                                 const std::string& params = "");

// x264's first (key) picture in a stream of explicit picture order counts, followed by our
// pictures: `ownPpsId` is the id of our parameter set, `sps` the rewritten sequence set.
struct OwnStream {
    std::vector<uint8_t> bytes;  // parameter sets and the key picture
    h264::Sps sps;
    uint32_t ownPpsId = 0;
    uint32_t nextFrameNum = 1;
};
OwnStream StartOwnStream(const std::vector<uint8_t>& keyPicture);

// Every picture of an Annex B stream (one packet per entry), decoded by libavcodec's H.264
// decoder, cropped as the stream says.
std::vector<TestPicture> DecodeWithLibavcodec(const std::vector<std::vector<uint8_t>>& packets);

// The mean squared error of the luma of macroblocks where `mask` (by macroblock, raster) is
// set, over the part inside the picture.
double LumaPsnr(const TestPicture& a, const TestPicture& b, const std::vector<bool>& mask);

}  // namespace orvane::test
