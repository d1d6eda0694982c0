// Adding the screen to a recording: the desktop source, its H.264 encoder and its stream.
#pragma once

#include <string>

#include "engine/encoding/video_encoder.h"
#include "engine/sources/display.h"

namespace orvane {

class CCapture;

// The frame rate a desktop recording uses for a chosen value: 1 to 60 as given, anything
// else (nothing chosen, not a number, out of range) 24.
int DesktopFrameRate(const char* text);

struct DesktopVideoOptions {
    int qp = 23;
    BitRates bitrates{67108864, 0, 0};
    int fps = 20;
    bool recordMouse = true;
    RegionRect region;  // all zero: the whole screen
    // A region stored earlier rather than chosen now: on a Wayland desktop that shares
    // another monitor than the one it lies on, the whole monitor shared is recorded (and
    // CDisplay::Notice says so) instead of no recording at all.
    bool regionStored = false;
    // The monitor recorded (X11): the recording ends when it is gone. With `followMonitor`
    // (recording the whole monitor) its place and size are recorded as they change; else
    // `region` stays as it is. On a Wayland desktop the monitor asked of its portal: the
    // permission it gave for that monitor before is offered, and its dialog has the last word.
    std::string monitor;
    bool followMonitor = false;
    MethodPreference method = MethodPreference::Auto;
    // A picture every period (fillers where nothing changed) rather than only changes.
    bool constantFrameRate = false;
};

// Sets up the screen capture, opens the encoder for its size, and adds the stream with its
// two threads. False, with `error` naming what failed, when any step fails. On success
// `display` (if given) points at the source, owned by the job.
bool AddDesktopVideoStream(CCapture& job, const DesktopVideoOptions& options, std::string* error,
                           CDisplay** display = nullptr);

}  // namespace orvane
