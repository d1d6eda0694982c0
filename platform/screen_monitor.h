// A monitor as the desktop arranges it on its screen, in the screen's device pixels.
#pragma once

#include <string>

#include "platform/screen_rect.h"

namespace orvane {

struct ScreenMonitor {
    std::string name;  // "DP-1", "HDMI-0" …; "screen" for the root window itself
    ScreenRect rect;
    bool primary = false;
};

}  // namespace orvane
