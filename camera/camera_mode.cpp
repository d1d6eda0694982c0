/*
 * Puts a camera's pictures into a capture job as its video stream, and turns camera modes and
 * results into text and back. AddCameraModeStream either uses a camera that is already running or
 * picks a device, opens it through a temporary CameraOwner and lets PrepareCameraMode add the
 * stream. The listing functions open each device briefly to read its modes, which go through
 * AddFormat and SortFormats.
 */
#include "camera/camera_mode.h"

#include <charconv>
#include <cstdio>

#include "camera/camera.h"
#include "camera/camera_owner.h"
#include "camera/camera_video_stream.h"
#include "platform/camera_device_list.h"

namespace orvane {

namespace {

constexpr int kLargestSide = 16384;
constexpr int kFastestRate = 1000;

// The whole text must be a number from 1 to limit: from_chars stops at the first other character,
// so "30fps" fails the end check, and an empty or overflowing text sets ec.
std::optional<int> Number(std::string_view s, int limit) {
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value < 1 || value > limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The owner must already hold an open camera; nothing is opened here.
bool PrepareCameraMode(CCapture& job, CameraOwner& owner, int qp, std::string* error) {
    CameraPtr camera(owner.GetCamera());
    if (!camera) {
        if (error)
            *error = "no camera is open";
        return false;
    }
    return AddCameraVideoStream(job, qp, kCameraBitRates, *camera, error);
}

bool AddCameraModeStream(CCapture& job, const CameraModeOptions& options, std::string* error,
                         CameraPtr* cameraOut) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    // A running camera keeps its current mode: the format, mirror, name and index options are not
    // looked at on this path.
    if (options.running) {
        if (!AddCameraVideoStream(job, options.qp, kCameraBitRates, *options.running, error))
            return false;
        if (cameraOut) {
            // The caller gets a reference of its own, counted before the CameraPtr is made;
            // options.running keeps its own.
            options.running->AddRef();
            *cameraOut = CameraPtr(options.running.get());
        }
        return true;
    }
    std::string name = options.cameraName;
    // A node counts only together with a name. Without a name both come from the list, where an
    // index out of range, such as 5 with two cameras, falls back to the first.
    std::string node = name.empty() ? std::string() : options.cameraNode;
    if (name.empty()) {
        const std::vector<CameraDeviceInfo> cameras = ListCameraDevices();
        if (cameras.empty())
            return fail("no camera found");
        const bool inList =
            options.cameraIndex >= 0 && size_t(options.cameraIndex) < cameras.size();
        const CameraDeviceInfo& chosen = cameras[inList ? size_t(options.cameraIndex) : 0];
        name = chosen.name;
        node = chosen.node;
    }
    CameraOwner owner(name);
    // These settings must be in place before OpenCamera, which is given nothing but the owner.
    owner.deviceNode = node;
    owner.formatPreference = options.format;
    owner.mirror = options.mirror;
    const int32_t rc = OpenCamera(owner);
    if (rc != kCameraOk)
        return fail("camera \"" + name + "\": " + CameraResultText(rc));
    // On failure the camera stays in the owner's slot and goes with it, and cameraOut is left
    // untouched.
    if (!PrepareCameraMode(job, owner, options.qp, error))
        return false;
    // Out of the owner's slot, so that the owner going away does not close it: the recording's
    // reference (and the caller's, if asked for) keeps it running.
    CameraPtr camera(owner.TakeCamera());
    if (cameraOut)
        *cameraOut = std::move(camera);
    return true;
}

CameraInfo DescribeCamera(const CameraDeviceInfo& device) {
    CameraInfo info;
    info.name = device.name;
    info.node = device.node;
    std::vector<CameraFormat> modes;
    std::unique_ptr<CameraDevice> opened = OpenCameraDevice(device, nullptr);
    // Name and node are filled in even when the device cannot be opened or its modes cannot be
    // read. An opened camera may still have no formats if its modes were all rejected.
    if (opened && opened->Capabilities(&modes) == kCameraOk) {
        info.opened = true;
        for (const CameraFormat& mode : modes)
            AddFormat(info.formats, mode);
        SortFormats(info.formats);
    }
    return info;
}

std::vector<CameraInfo> ListCameras() {
    std::vector<CameraInfo> list;
    for (const CameraDeviceInfo& device : ListCameraDevices())
        list.push_back(DescribeCamera(device));
    return list;
}

std::optional<CameraFormatPreference> ParseCameraFormat(std::string_view text) {
    const size_t x = text.find_first_of("xX"), at = text.find('@');
    // With "1280x720@30", x is 4 and at is 8, so the height is the 3 characters from 5. An "@"
    // before the "x" must be refused first, or the unsigned length at - x - 1 would wrap.
    if (x == std::string_view::npos || at == std::string_view::npos || at < x)
        return std::nullopt;
    const auto width = Number(text.substr(0, x), kLargestSide);
    const auto height = Number(text.substr(x + 1, at - x - 1), kLargestSide);
    const auto fps = Number(text.substr(at + 1), kFastestRate);
    if (!width || !height || !fps)
        return std::nullopt;
    return CameraFormatPreference{*width, *height, *fps};
}

std::string CameraFormatText(const CameraFormat& format) {
    const int fps = RoundedFps(format.interval100ns);
    // A rate that rounds to 0 shows as "?". ParseCameraFormat does not accept this text, because
    // the pixel format follows the rate.
    return std::to_string(format.width) + "x" + std::to_string(format.height) + "@" +
           (fps > 0 ? std::to_string(fps) : std::string("?")) + " " + FourCcText(format.fourcc);
}

std::string CameraResultText(int32_t result) {
    if (result == kCameraOk)
        return "running";
    if (result == kCameraCannotCue)
        return "the camera is in use by another program";
    if (result == kCameraFailed)
        return "the camera cannot be opened or offers no YUYV or MJPEG mode";
    char text[64];
    // The cast prints a negative result as its 32-bit pattern, so -1 gives 0xFFFFFFFF.
    std::snprintf(text, sizeof text, "the camera failed (0x%08X)", unsigned(result));
    return text;
}

}  // namespace orvane
