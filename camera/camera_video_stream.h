// Adding a running camera to a recording: its H.264 encoder and its stream, fed from the
// camera's streaming thread while the recording runs.
#pragma once

#include <string>

#include "engine/encoding/video_encoder.h"

namespace orvane {

class CCamera;
class CCapture;

// Opens the encoder for the camera's size (rounded up to even) and rate, and adds the stream
// with its two threads. The stream holds a reference on the camera until the job is
// destroyed, then detaches and releases it; the camera keeps running for whoever shows it.
// False, with `error` naming what failed, when the camera is not running or any step fails.
bool AddCameraVideoStream(CCapture& job, int qp, const BitRates& bitrates, CCamera& camera,
                          std::string* error);

}  // namespace orvane
