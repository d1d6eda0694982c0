// CameraOwner: the slot of whoever shows a running camera (the camera window, or the command
// line recorder in its place): the device name and settings the bring-up reads, the camera
// with its format list, and the lock that lets a recording take a reference on that camera
// while the slot may be swapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "camera/camera_format_list.h"
#include "camera/frame_listener.h"
#include "engine/spin_lock.h"

namespace orvane {

class CCamera;

class CameraOwner {
  public:
    CameraOwner() = default;
    explicit CameraOwner(std::string name) : deviceName(std::move(name)) {}
    CameraOwner(const CameraOwner&) = delete;
    CameraOwner& operator=(const CameraOwner&) = delete;
    // Closes the camera (a recording holding it only loses its pictures).
    ~CameraOwner();

    // Read by OpenCamera.
    std::string deviceName;
    // The device's node ("/dev/video2"), when one of several cameras of the same name was
    // chosen; empty: the first camera of that name.
    std::string deviceNode;
    std::optional<CameraFormatPreference> formatPreference;
    bool mirror = false;
    // The listener OpenCamera registers on a new camera; none when both are null.
    FrameCallback frameCallback = nullptr;
    CameraGoneCallback goneCallback = nullptr;
    void* frameContext = nullptr;

    // The camera with a reference added for the caller, or null.
    CCamera* GetCamera();
    // Takes the camera out of the slot; its reference passes to the caller.
    CCamera* TakeCamera();
    // Takes the camera out, closes it fully and releases it; frees the format list.
    void Close();
    // The accepted modes of the camera in the slot (for the format menu).
    const CameraFormatList& Formats() const { return formats_; }

  private:
    friend int32_t OpenCamera(CameraOwner& owner);
    // Puts `camera` (with its reference) into the slot; returns the one that was there.
    CCamera* Swap(CCamera* camera);

    SharedSpinLock cameraLock_;  // always taken exclusively; guards `camera_`
    CCamera* camera_ = nullptr;
    CameraFormatList formats_;
};

// The bring-up sequence: binds the camera named `owner.deviceName`, builds its format list,
// applies the owner's saved preference, replaces the owner's previous camera, registers the
// owner's listener and starts the camera. kCameraOk once pictures flow; kCameraCannotCue when
// another program holds the camera; kCameraFailed when there is no such camera or it offers
// no mode we can run. A camera that fails only to start stays in the slot (a retry closes it).
int32_t OpenCamera(CameraOwner& owner);

}  // namespace orvane
