// CameraFormatList: the capture modes of a camera that we can run it in (YUYV and MJPEG), one
// entry per size and rate, sorted for the format menu; and the choice of a mode from the
// saved preference (width, height, frames per second).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/camera_device.h"

namespace orvane {

class CCamera;

struct CameraFormatList {
    int rejected = 0;                 // modes not accepted (other pixel formats)
    std::vector<CameraFormat> items;  // accepted modes
};

// Accepts a YUYV or MJPEG mode, unless one of the same interval and size is listed already
// (then the one the camera listed first stays); counts any other mode in `rejected`.
void AddFormat(CameraFormatList& list, const CameraFormat& format);
// Larger widths first, then larger heights, then shorter intervals (higher rates).
void SortFormats(CameraFormatList& list);
void FreeFormats(CameraFormatList& list);

// The saved format preference: 16 bytes, four 32-bit integers width, height, frames per
// second, 0.
struct CameraFormatPreference {
    int width = 0;
    int height = 0;
    int fps = 0;
    bool operator==(const CameraFormatPreference&) const = default;
};
// Nothing unless exactly 16 bytes.
std::optional<CameraFormatPreference> ParseFormatPreference(std::span<const uint8_t> bytes);
std::array<uint8_t, 16> EncodeFormatPreference(const CameraFormatPreference& preference);

// The interval and size the preference chooses from a sorted list. The interval: the closest
// at or below the wanted one wins; one above it can only replace an even longer one. The size,
// among the modes of that interval: the closest width, then the closest height. Nothing for an
// empty list or a preference without a rate.
struct ChosenFormat {
    int64_t interval100ns = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ChosenFormat&) const = default;
};
std::optional<ChosenFormat> ChooseFormat(const CameraFormatList& list,
                                         const CameraFormatPreference& preference);

// A frame interval as whole frames per second, rounded; 0 for an interval the device did
// not name (0).
int RoundedFps(int64_t interval100ns);

// Whether asking for `wanted` runs the camera in exactly that size and (rounded) rate: the
// mode ChooseFormat picks from `list` is that one.
bool OffersFormat(const CameraFormatList& list, const CameraFormatPreference& wanted);

// Sets the chosen mode on the camera's device (trying each matching entry in list order).
// True when a mode was applied; otherwise the camera runs in its current mode.
bool SelectFormat(CCamera& camera, const CameraFormatList& list,
                  const CameraFormatPreference& preference);

}  // namespace orvane
