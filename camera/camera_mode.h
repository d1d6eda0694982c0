// Camera-mode recording: the preparation that adds the running camera of a CameraOwner to a
// recording, and what the command-line recorder needs in place of the camera window — the
// camera list with its modes, a mode written as "WxH@FPS", and a camera opened just for one
// recording.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_format_list.h"
#include "camera/camera_ptr.h"
#include "engine/encoding/video_encoder.h"
#include "platform/camera_device_list.h"

namespace orvane {

class CCapture;
class CameraOwner;

// The rates every camera recording is encoded with.
inline constexpr BitRates kCameraBitRates{67108864, 0, 0};

// Camera-mode preparation, once the optional sound stream (stream 0) is in the job: adds the
// owner's camera as the next stream. False, with `error`, when the owner has no camera or the
// stream cannot be added (the caller then destroys the job).
bool PrepareCameraMode(CCapture& job, CameraOwner& owner, int qp, std::string* error);

struct CameraModeOptions {
    std::string cameraName;  // empty: the camera at `cameraIndex`
    std::string cameraNode;  // with a name: that camera's node, where several share the name
    // Position in the camera list (camera_sel_index); one that is not below the number of
    // cameras means the first.
    int cameraIndex = 0;
    // The mode to aim for (camera_format); none: the camera's current mode.
    std::optional<CameraFormatPreference> format;
    int qp = 23;
    bool mirror = false;
    // The camera a camera window already runs: recorded as it runs (its mode and mirror)
    // instead of opening one for the recording.
    std::shared_ptr<CCamera> running;
};

// Adds the camera of `options` as the next stream, as PrepareCameraMode does: the running
// one when given, else the chosen camera opened for the recording alone, which then closes
// when the job is destroyed — or, when `camera` is given, once that reference is released too.
// False, with `error` saying why (no camera, camera busy, stream failure).
bool AddCameraModeStream(CCapture& job, const CameraModeOptions& options, std::string* error,
                         CameraPtr* camera = nullptr);

// One camera of the list with the modes its format menu offers.
struct CameraInfo {
    std::string name;
    std::string node;     // "/dev/video0", "synthetic:0"
    bool opened = false;  // false: the device could not be opened to read its modes
    CameraFormatList formats;
};
// Every camera of the list, each opened in turn to read its modes.
std::vector<CameraInfo> ListCameras();
// One camera of the list, opened alone to read its modes and closed again.
CameraInfo DescribeCamera(const CameraDeviceInfo& device);

// "1280x720@30" (an upper-case X is accepted too). Nothing unless width, height and rate are
// all positive whole numbers.
std::optional<CameraFormatPreference> ParseCameraFormat(std::string_view text);
// "1280x720@30 MJPG".
std::string CameraFormatText(const CameraFormat& format);
// What a camera result means, for messages.
std::string CameraResultText(int32_t result);

}  // namespace orvane
