// The devices the machine had when the program started, as the mode panels list them: the
// default speaker and microphone first, cameras by name (not opened).
#pragma once

#include <string>
#include <vector>

#include "platform/pulse_audio.h"

namespace orvane {

struct RecordingDevices {
    std::vector<AudioEndpoint> speakers;
    std::vector<AudioEndpoint> microphones;
    std::vector<std::string> cameras;
};

// The machine's devices now, asked of the sound server as `client`. Without a sound server
// or cameras the lists stay empty: that is a normal machine, not an error.
RecordingDevices ReadRecordingDevices(const char* client);

}  // namespace orvane
