/*
 * Gathers the capture modes a camera can run in and picks the one nearest to a saved size and
 * rate. AddFormat fills the list, SortFormats orders it, and ChooseFormat settles the interval
 * first and then a size within it, so rate outranks size. OffersFormat and SelectFormat both ask
 * ChooseFormat, so the check and the actual setting agree on the mode.
 */
#include "camera/camera_format_list.h"

#include <algorithm>
#include <cstring>

#include "camera/camera.h"

namespace orvane {

namespace {

// The 64-bit parameters widen sizes before the subtraction, which could overflow int for extreme
// stored values.
int64_t Distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

void AddFormat(CameraFormatList& list, const CameraFormat& format) {
    const bool accepted = (format.fourcc == kFourCcYuyv || format.fourcc == kFourCcMjpg) &&
                          format.width > 0 && format.height > 0;
    if (!accepted) {
        ++list.rejected;
        return;
    }
    // Pixel format is not compared: after YUYV 640x480 at 333333, MJPEG of the same size and
    // interval is dropped, without counting as rejected.
    for (const CameraFormat& f : list.items) {
        if (f.interval100ns == format.interval100ns && f.width == format.width &&
            f.height == format.height) {
            return;
        }
    }
    list.items.push_back(format);
}

void SortFormats(CameraFormatList& list) {
    std::stable_sort(list.items.begin(), list.items.end(),
                     [](const CameraFormat& a, const CameraFormat& b) {
                         if (a.width != b.width)
                             return a.width > b.width;
                         if (a.height != b.height)
                             return a.height > b.height;
                         return a.interval100ns < b.interval100ns;
                     });
}

void FreeFormats(CameraFormatList& list) {
    list.items.clear();
    list.items.shrink_to_fit();
    list.rejected = 0;
}

std::optional<CameraFormatPreference> ParseFormatPreference(std::span<const uint8_t> bytes) {
    if (bytes.size() != 16)
        return std::nullopt;
    // Copied because the bytes may not be aligned for int32_t. The fourth integer is ignored, and
    // no value is range-checked here.
    int32_t values[4];
    std::memcpy(values, bytes.data(), sizeof values);
    return CameraFormatPreference{values[0], values[1], values[2]};
}

std::array<uint8_t, 16> EncodeFormatPreference(const CameraFormatPreference& preference) {
    const int32_t values[4] = {preference.width, preference.height, preference.fps, 0};
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), values, sizeof values);
    return bytes;
}

std::optional<ChosenFormat> ChooseFormat(const CameraFormatList& list,
                                         const CameraFormatPreference& preference) {
    // A stored rate of 0 (or less) names no interval to aim at.
    if (list.items.empty() || preference.fps <= 0)
        return std::nullopt;
    const int64_t target = 10'000'000 / preference.fps;
    int64_t chosen = list.items.front().interval100ns;
    for (size_t i = 1; i < list.items.size(); ++i) {
        const int64_t t = list.items[i].interval100ns;
        // At 30 fps the target is 333333. Starting from 666666, 400000 replaces it as the shorter
        // of two overlong intervals, then 333333 replaces that; a later 166666 loses. An interval
        // of 0 gives way to whatever follows.
        if (chosen == 0 || (t <= target && Distance(t, target) < Distance(chosen, target)) ||
            (t > target && t < chosen)) {
            chosen = t;
        }
    }
    // At least one mode has the chosen interval, since it came from this list, so best is set
    // after the loop.
    const CameraFormat* best = nullptr;
    for (const CameraFormat& f : list.items) {
        if (f.interval100ns != chosen)
            continue;
        if (!best) {
            best = &f;
            continue;
        }
        const int64_t dw = Distance(f.width, preference.width),
                      bw = Distance(best->width, preference.width);
        const int64_t dh = Distance(f.height, preference.height),
                      bh = Distance(best->height, preference.height);
        // Wanting 1280x720, both 1920x1080 and 640x480 are 640 off in width; height decides, 240
        // against 360, for 640x480. A full tie keeps the earlier entry.
        if (dw < bw || (dw == bw && dh < bh))
            best = &f;
    }
    return ChosenFormat{chosen, best->width, best->height};
}

int RoundedFps(int64_t interval100ns) {
    return interval100ns > 0 ? int(10'000'000.0 / double(interval100ns) + 0.5) : 0;
}

bool OffersFormat(const CameraFormatList& list, const CameraFormatPreference& wanted) {
    const std::optional<ChosenFormat> choice = ChooseFormat(list, wanted);
    if (!choice || choice->width != wanted.width || choice->height != wanted.height)
        return false;
    // Rounding lets 333667 (29.97) pass for a wanted 30.
    return RoundedFps(choice->interval100ns) == wanted.fps;
}

bool SelectFormat(CCamera& camera, const CameraFormatList& list,
                  const CameraFormatPreference& preference) {
    const std::optional<ChosenFormat> choice = ChooseFormat(list, preference);
    CameraDevice* device = camera.Device();
    if (!choice || !device)
        return false;
    for (const CameraFormat& f : list.items) {
        // SetFormat comes last in the condition, so the device is touched only for a matching
        // mode.
        if (f.interval100ns == choice->interval100ns && f.width == choice->width &&
            f.height == choice->height && device->SetFormat(f) == kCameraOk) {
            return true;
        }
    }
    return false;
}

}  // namespace orvane
