// Reading recordings back for the benchmarks: picture by picture with presentation times
// (a minute of 1080p does not fit in memory as whole pictures), the sound with the file's
// own time stamps, and the encoder's settings as it wrote them into the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "tests/support/media_file.h"

namespace orvane::bench {

// Decodes the video stream; `onPicture` sees every picture in presentation order with its
// presentation time in seconds until it returns false. False when there is no video.
bool ForEachPicture(const std::string& path,
                    const std::function<bool(const AVFrame& picture, double seconds)>& onPicture);

// A `width` × `height` BGRA crop of a decoded picture at (`x`, `y`), as the test helpers'
// picture type. Even positions and sizes keep 4:2:0 chroma aligned.
test::DecodedPicture CropPicture(const AVFrame& picture, double seconds, int x, int y, int width,
                                 int height);

// The number written as the engine's picture-number code (kCodeBits blocks along the top
// edge, white = 1).
uint32_t ReadPictureCode(const AVFrame& picture);

// The first audio stream as mono samples, and where they lie on the file's time line:
// `anchors` holds (sample index, seconds) for each decoded block.
struct TimedSound {
    test::DecodedSound sound;
    std::vector<std::pair<size_t, double>> anchors;
    // The largest step between a block's time stamp and the end of the block before it: a
    // gap or an overlap a player would have to smooth over.
    double maxJumpSeconds = 0;

    double SecondsAt(size_t sampleIndex) const;
};
TimedSound DecodeTimedSound(const std::string& path);

// The options string libx264 writes into its first picture ("cabac=1 ref=1 ..."), or empty.
std::string ReadX264Settings(const std::string& path);

}  // namespace orvane::bench
