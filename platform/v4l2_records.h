// What a V4L2 device reports, turned into our records: frame sizes and intervals (listed one
// by one or given as ranges) into capture modes, controls into entries of the property
// dialog, and the device nodes into a stable order. Pure functions, so that the rules can be
// checked without a camera.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/camera_device.h"

namespace orvane {

struct CameraFrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const CameraFrameSize&) const = default;
};

// Seconds per frame as a fraction.
struct CameraFrameInterval {
    uint32_t num = 0;
    uint32_t den = 0;
    bool operator==(const CameraFrameInterval&) const = default;
};

// The sizes of one pixel format. Listed sizes come in the device's order. A range (stepwise or
// continuous) gives its largest size, then the common camera sizes that lie on it, largest
// first.
std::vector<CameraFrameSize> FrameSizesFromV4l2(std::span<const v4l2_frmsizeenum> records);

// The intervals of one size. Listed intervals come in the device's order. A range gives its
// shortest interval (the fastest rate), then the common rates that lie on it, fastest first.
std::vector<CameraFrameInterval> FrameIntervalsFromV4l2(std::span<const v4l2_frmivalenum> records);

// A control for the property dialog; nothing for disabled controls, class headings and types
// the dialog cannot show. `value` is left at the default; the caller reads the current one.
std::optional<CameraControl> ControlFromV4l2(const v4l2_queryctrl& query);

// "video0", "video12" …: the names of V4L2 video nodes.
bool IsVideoNodeName(std::string_view name);
// Video node names in number order (video2 before video10); other names are dropped.
std::vector<std::string> SortVideoNodes(std::vector<std::string> names);

}  // namespace orvane
