// What orvane-record records: its options laid over the choices the main window stored,
// checked against the devices the machine has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "camera/camera_mode.h"
#include "camera/recording_streams.h"
#include "cli/recorder_options.h"
#include "engine/sources/audio.h"
#include "engine/sources/display.h"
#include "platform/camera_device_list.h"
#include "settings/recorder_defaults.h"

namespace orvane {

// The streams to record (devices, qualities, the desktop's and the camera's choices) and
// what only the command line has.
struct RecordingPlan : RecordingStreams {
    std::string outputDir;
    double seconds = 0;
    // Desktop mode: where the screen or region recorded was chosen, for the user to read.
    std::string screenChosenBy = "default";
    // Desktop mode, once checked against the screen: what is recorded, in words.
    std::string screenText;
    // Desktop mode, when a monitor (or all of them) was chosen rather than a region: which,
    // in words ("the monitor DP-1 (1920x1080+1280+0)").
    std::string monitorText;
    // Camera mode: the chosen camera (none when the machine has none).
    std::optional<CameraDeviceInfo> cameraDevice;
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
