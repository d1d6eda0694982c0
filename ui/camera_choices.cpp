#include "ui/camera_choices.h"

#include <algorithm>

namespace orvane {

CameraChoices FollowCameraList(const std::vector<CameraChoice>& old,
                               const std::vector<bool>& chosen,
                               const std::vector<CameraDeviceInfo>& cameras) {
    CameraChoices next;
    std::vector<bool> taken(old.size(), false);
    auto find = [&](auto&& matches) {
        for (size_t p = 0; p < old.size(); ++p) {
            if (!taken[p] && matches(old[p])) {
                taken[p] = true;
                return int(p);
            }
        }
        return -1;
    };
    for (const CameraDeviceInfo& camera : cameras) {
        next.choices.push_back({camera.name, camera.node, true});
        next.from.push_back(-1);
    }
    // The same node first, so that of two cameras of one name each keeps its own choice.
    for (size_t i = 0; i < cameras.size(); ++i) {
        next.from[i] = find([&](const CameraChoice& c) {
            return c.node == cameras[i].node && c.name == cameras[i].name;
        });
    }
    // A camera that went and came back may have another node now.
    for (size_t i = 0; i < cameras.size(); ++i) {
        if (next.from[i] < 0)
            next.from[i] = find([&](const CameraChoice& c) { return c.name == cameras[i].name; });
    }
    for (size_t p = 0; p < old.size(); ++p) {
        if (taken[p] || p >= chosen.size() || !chosen[p])
            continue;
        const size_t at = std::min(p, next.choices.size());
        next.choices.insert(next.choices.begin() + ptrdiff_t(at),
                            {old[p].name, old[p].node, false});
        next.from.insert(next.from.begin() + ptrdiff_t(at), int(p));
    }
    return next;
}

}  // namespace orvane
