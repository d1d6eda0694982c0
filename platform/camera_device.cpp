/*
 * Turns a device's raw pixel-format code and interval fraction into readable text and a 100-ns
 * number.
 */
#include "platform/camera_device.h"

namespace orvane {

std::string FourCcText(uint32_t fourcc) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourcc >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F)
            text[i] = c;
    }
    return text;
}

int64_t Interval100ns(uint32_t num, uint32_t den) {
    if (num == 0 || den == 0)
        return 0;
    // The product is formed in 64 bits before the division: 1/30 s gives 333333, the remainder
    // dropped.
    return int64_t(10'000'000) * num / den;
}

CameraFormat CameraFormat::Make(uint32_t fourcc, int width, int height, uint32_t intervalNum,
                                uint32_t intervalDen) {
    CameraFormat f;
    f.fourcc = fourcc;
    f.width = width;
    f.height = height;
    // With a zero in either part, the three interval fields stay 0 together.
    if (intervalNum != 0 && intervalDen != 0) {
        f.intervalNum = intervalNum;
        f.intervalDen = intervalDen;
        f.interval100ns = Interval100ns(intervalNum, intervalDen);
    }
    return f;
}

}  // namespace orvane
