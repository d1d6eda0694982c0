/*
 * Builds the camera list from the V4L2 nodes of a folder and the synthetic cameras named in the
 * environment, and opens an entry of it. Whether an entry carries a synthetic configuration
 * decides which kind of device OpenCameraDevice makes of it.
 */
#include "platform/camera_device_list.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/synthetic_camera.h"
#include "platform/v4l2_camera.h"
#include "platform/v4l2_records.h"

namespace orvane {

std::vector<CameraDeviceInfo> ListV4l2Cameras(const std::string& folder) {
    // Names are gathered first because SortVideoNodes, not the order of the directory, sets the
    // order of the list. A folder that cannot be opened gives no names.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::vector<CameraDeviceInfo> cameras;
    for (const std::string& name : SortVideoNodes(std::move(names))) {
        const std::string node = (std::filesystem::path(folder) / name).string();
        // A node that yields no card name is left out.
        if (std::optional<std::string> card = V4l2Camera::QueryCard(node)) {
            cameras.push_back({*card, node, std::nullopt});
        }
    }
    return cameras;
}

std::vector<CameraDeviceInfo> ListCameraDevices() {
    std::vector<CameraDeviceInfo> cameras = ListV4l2Cameras("/dev");
    const char* synthetic = std::getenv(kSyntheticCamerasVariable);
    if (!synthetic)
        return cameras;
    int index = 0;
    for (SyntheticCameraConfig& config : ParseSyntheticCameras(synthetic)) {
        // A node keeps its number while the cameras before it are unplugged, as a V4L2
        // node keeps its own.
        std::string node = "synthetic:" + std::to_string(index++);
        if (!SyntheticCameraPlugged(node))
            continue;
        // Copied, not moved: the configuration moved into the entry below still needs its own
        // name.
        std::string name = config.name;
        cameras.push_back({std::move(name), std::move(node), std::move(config)});
    }
    return cameras;
}

std::unique_ptr<CameraDevice> OpenCameraDevice(const CameraDeviceInfo& info, int32_t* result) {
    // The plug state is asked again here, since a camera may have gone after it was listed.
    if (info.synthetic) {
        // An unplugged camera's node is gone, as a V4L2 node of a removed device is.
        if (!SyntheticCameraPlugged(info.node)) {
            if (result)
                *result = CameraErrorResult(ENOENT);
            return nullptr;
        }
        if (result)
            *result = kCameraOk;
        return std::make_unique<SyntheticCamera>(*info.synthetic, info.node);
    }
    return V4l2Camera::Open(info.node, result);
}

}  // namespace orvane
