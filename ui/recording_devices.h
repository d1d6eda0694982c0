// The devices the machine has, as the mode panels list them: the default speaker and
// microphone first, cameras by name and node (not opened). Read at start; the main window
// reads the cameras again when the system's list changes.
#pragma once

#include <string>
#include <vector>

#include "platform/camera_device_list.h"
#include "platform/pulse_audio.h"

namespace orvane {

struct RecordingDevices {
    std::vector<AudioEndpoint> speakers;
    std::vector<AudioEndpoint> microphones;
    std::vector<CameraDeviceInfo> cameras;
};

// The machine's devices now, asked of the sound server as `client`. Without a sound server
// or cameras the lists stay empty: that is a normal machine, not an error.
RecordingDevices ReadRecordingDevices(const char* client);

}  // namespace orvane
