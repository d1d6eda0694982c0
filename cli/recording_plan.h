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
#include "settings/recorder_defaults.h"

namespace orvane {

struct RecordingPlan {
    RecordMode mode = RecordMode::Desktop;
    std::string outputDir;
    double seconds = 0;
    int fps = 20;
    bool recordMouse = true;
    RegionRect region;  // all zero: the whole screen
    int videoQuality = 55;
    int audioQuality = 50;
    std::vector<AudioDeviceRequest> sound;  // speakers first, then microphones
    CameraModeOptions camera;               // camera mode
};

// False, with a one-line `error`, when a named device does not exist or the mode needs sound
// and none was chosen.
bool MakeRecordingPlan(const RecorderOptions& options, const RecorderDefaults& stored,
                       const std::vector<AudioEndpoint>& speakers,
                       const std::vector<AudioEndpoint>& mics, RecordingPlan& plan,
                       std::string* error);

}  // namespace orvane
