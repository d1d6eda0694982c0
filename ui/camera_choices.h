// The camera choices of a video panel, kept in step with the camera list as cameras come and
// go: a camera keeps its choice (found by node and name, or by name once it comes back on
// another node), and a chosen camera that went keeps its place, marked not connected, until
// it is back or no longer chosen.
#pragma once

#include <string>
#include <vector>

#include "platform/camera_device_list.h"

namespace orvane {

struct CameraChoice {
    std::string name;
    std::string node;
    bool connected = true;

    friend bool operator==(const CameraChoice&, const CameraChoice&) = default;
};

struct CameraChoices {
    std::vector<CameraChoice> choices;
    // For every new choice, the position it had among the old ones; -1 for a new camera.
    std::vector<int> from;
};

// The choices for the camera list `cameras`, given the old choices and which of them are
// chosen (`chosen` as long as `old`). The listed cameras come in the list's order; a chosen
// old camera that is not listed is put back at its old position (or last), not connected.
CameraChoices FollowCameraList(const std::vector<CameraChoice>& old,
                               const std::vector<bool>& chosen,
                               const std::vector<CameraDeviceInfo>& cameras);

}  // namespace orvane
