// What orvane-record records: its options laid over the choices the main window stored,
// checked against the devices the machine has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "camera/camera_mode.h"
#include "cli/recorder_options.h"
#include "engine/audio.h"
#include "engine/display.h"
#include "platform/camera_device_list.h"
#include "settings/recorder_defaults.h"

namespace orvane {

struct RecordingPlan {
    RecordMode mode = RecordMode::Desktop;
    std::string outputDir;
    double seconds = 0;
    int fps = 20;
    bool recordMouse = true;
    RegionRect region;          // all zero: the whole screen
    bool regionStored = false;  // the region is the stored one, not --region's
    int videoQuality = 55;
    int audioQuality = 50;
    std::vector<AudioDeviceRequest> sound;  // speakers first, then microphones
    // Camera mode: the chosen camera (none when the machine has none) and what to open.
    std::optional<CameraDeviceInfo> cameraDevice;
    CameraModeOptions camera;
    bool cameraFormatGiven = false;  // camera.format is --camera-format's, not the stored one
};

// False, with a one-line `error`, when a named device does not exist or the mode needs sound
// and none was chosen. `cameras` is the camera list, not opened: --camera names one by its
// name (any case) or by the id --list-devices shows ("synthetic:0", "/dev/video0").
bool MakeRecordingPlan(const RecorderOptions& options, const RecorderDefaults& stored,
                       const std::vector<AudioEndpoint>& speakers,
                       const std::vector<AudioEndpoint>& mics,
                       const std::vector<CameraDeviceInfo>& cameras, RecordingPlan& plan,
                       std::string* error);

}  // namespace orvane
