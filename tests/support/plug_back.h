// Plugs a synthetic camera's node in again when it goes, so that a test that fails midway
// does not leave the camera unplugged for the tests after it.
#pragma once

#include <string>

#include "platform/synthetic_camera.h"

namespace orvane::test {

struct PlugBackAtEnd {
    std::string node;
    ~PlugBackAtEnd() { SetSyntheticCameraPlugged(node, true); }
};

}  // namespace orvane::test
