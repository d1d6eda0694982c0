// Recording drawn pictures into an MP4 as the recorder does, through x264 with or without the
// constant frame rate, and reading back what every period of the file shows: the fixture of
// the constant-rate tests and of the pictures we code ourselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/encoding/constant_rate_encoder.h"

namespace orvane {
class ChangedBlocks;
}

namespace orvane::test {

struct SlotPlan {
    int width = 0, height = 0, fps = 0;
    int quality = 23;
    bool constantRate = true;
    int mostOwnBlocks = kOwnPicturesOff;  // as WithConstantFrameRate takes them
    int mostOwnRepeats = kMostOwnPictureRepeats;
    // x264 opened as for a recording without ours, looking ahead and holding pictures back.
    bool encoderHoldsPictures = false;
    std::vector<int64_t> slots;  // the periods in which a picture comes
    int64_t endSlot = 0;         // the recording stops a third of a period after it
    // Draws picture `index` into a writable YUV 4:2:0 frame and marks what changed since
    // picture `index` - 1 (which it also drew).
    std::function<void(AVFrame&, int index, ChangedBlocks&)> draw;
    // How far picture `index` is stamped off its period, in 1/90000 s.
    std::function<int64_t(int index)> offset = [](int) { return 0; };
    // Sees every picture x264 itself is given, with its hints (null: none).
    std::function<void(const AVFrame&, const ChangedBlocks*)> onX264Picture;
};

struct SlotRecording {
    std::string path;
    int64_t endPts = 0;
    // By picture: the latest period the encoder had given out once the picture was sent (-1:
    // none yet). What a recording killed then would have of its pictures.
    std::vector<int64_t> latestOut;
};

// Empty `path` when the encoder could not be opened (the test has failed then).
SlotRecording RecordSlots(const std::string& path, const SlotPlan& plan);

// The decoded planes (Y, then U, V) of every picture of the file by its period.
struct DecodedPicture {
    std::vector<uint8_t> plane[3];
};
std::map<int64_t, DecodedPicture> DecodeBySlot(const std::string& path, int width, int height,
                                               int fps);

}  // namespace orvane::test
