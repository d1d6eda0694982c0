// The streams of a recording in its mode, added to a job in the order every file has them:
// the sound first (stream 0 where there are pictures), then the camera or the screen, then
// the devices' own sound tracks when asked for. The
// command line and the window prepare their recordings through this one function.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_mode.h"
#include "engine/record_mode.h"
#include "engine/sources/audio.h"
#include "engine/sources/display.h"

namespace orvane {

class CCapture;

struct RecordingStreams {
    RecordMode mode = RecordMode::Desktop;
    // Speakers first, then microphones; none records no sound (not in audio mode).
    std::vector<AudioDeviceRequest> sound;
    int audioQuality = 50;  // 1 to 100
    // Beside the mix, one track per sound device holding that device alone.
    bool separateTracks = false;
    int videoQuality = 55;  // 1 to 100, desktop and camera
    // Desktop mode.
    int fps = 20;
    bool recordMouse = true;
    bool constantFrameRate = true;
    RegionRect region;  // all zero: the whole screen
    // The region is the one stored by the window (not chosen for this recording): where it
    // turns out not to be on the screen recorded, the whole screen is recorded instead.
    bool regionStored = false;
    // Desktop mode: the monitor recorded and whether it is followed through mode changes
    // (see DesktopVideoOptions).
    std::string monitor;
    bool followMonitor = false;
    // Camera mode.
    CameraModeOptions camera;
};

// What a prepared recording reads from, for status lines and live volume. The camera
// reference keeps a camera that was opened for this recording alone running.
struct RecordingSources {
    CAudio* audio = nullptr;
    CDisplay* display = nullptr;
    CameraPtr camera;
};

// The capture rectangle of a stored region (inclusive edges, as the settings keep it): the
// right and bottom edges one further. Nothing for edges that cannot be one further.
std::optional<RegionRect> RegionFromStored(const std::array<int32_t, 4>& inclusive);

// False, with `error`, when a stream cannot be added; the caller then destroys the job.
bool AddRecordingStreams(CCapture& job, const RecordingStreams& streams, std::string* error,
                         RecordingSources* sources = nullptr);

}  // namespace orvane
