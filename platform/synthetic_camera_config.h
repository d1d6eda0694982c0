// SyntheticCameraConfig: what a synthetic camera is called and which capture modes it
// offers, read from the environment variable ORVANE_SYNTHETIC_CAMERAS.
//
// The value lists cameras separated by ';', each as a name, '=' and its modes separated by
// ',', each mode as a four-character pixel format, a space and WIDTHxHEIGHT@FPS:
//   ORVANE_SYNTHETIC_CAMERAS="Desk Cam=YUYV 640x480@30,MJPG 1280x720@30;Old Cam=NV12 640x480@30"
// Any other value ("1", say) gives the default set. A camera or mode that cannot be read is
// left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/camera_device.h"

namespace orvane {

inline constexpr const char* kSyntheticCamerasVariable = "ORVANE_SYNTHETIC_CAMERAS";
// When set to a file name, every opening of a synthetic camera appends a line with its node
// there: how a test sees, from outside the program, when a camera was opened (a real one
// would light up).
inline constexpr const char* kSyntheticCameraOpensVariable = "ORVANE_SYNTHETIC_CAMERA_OPENS";
// When set to a file name, the nodes that file lists (one a line) are unplugged, and plugged
// in again once it no longer lists them: how a test pulls a camera out of another program.
inline constexpr const char* kSyntheticCameraUnpluggedVariable =
    "ORVANE_SYNTHETIC_CAMERA_UNPLUGGED";

struct SyntheticCameraConfig {
    std::string name;
    std::vector<CameraFormat> formats;  // in the order the camera lists them
};

// The cameras a value of the variable describes.
std::vector<SyntheticCameraConfig> ParseSyntheticCameras(std::string_view text);

// The cameras of a value that describes none: one offering YUYV and MJPEG, one MJPEG only.
std::vector<SyntheticCameraConfig> DefaultSyntheticCameras();

}  // namespace orvane
