// The camera list: V4L2 video nodes that capture video, in node order, then the synthetic
// cameras that are plugged in — those only when the environment asks for them
// (ORVANE_SYNTHETIC_CAMERAS, see synthetic_camera_config.h). Each call looks at the devices
// afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera_device.h"
#include "platform/synthetic_camera_config.h"

namespace orvane {

struct CameraDeviceInfo {
    std::string name;  // the card name; several devices may share one
    std::string node;  // "/dev/video0", or "synthetic:0" for a synthetic camera
    std::optional<SyntheticCameraConfig> synthetic;
};

std::vector<CameraDeviceInfo> ListCameraDevices();

// The V4L2 cameras among the video nodes of `folder` ("/dev" for the real list).
std::vector<CameraDeviceInfo> ListV4l2Cameras(const std::string& folder);

// Opens a listed device. Null when it cannot be opened; `result` then says why.
std::unique_ptr<CameraDevice> OpenCameraDevice(const CameraDeviceInfo& info, int32_t* result);

}  // namespace orvane
