// The outputs (monitors) of a Wayland desktop as its compositor announces them to any client:
// each one's name, its place and size in the desktop's logical coordinates (what windows and
// Xwayland see) and the size of its picture in device pixels (what a screen cast delivers).
// On a scaled output the two differ: a 1920 × 1080 mode at scale 2 is 960 × 540 logical.
#pragma once

#include <string>
#include <vector>

#include "platform/screen_rect.h"

namespace orvane {

struct WaylandOutput {
    std::string name;     // "HEADLESS-1", "eDP-1" …
    ScreenRect logical;   // in the desktop's logical coordinates
    int deviceWidth = 0;  // the current mode, turned as the output is
    int deviceHeight = 0;
    int scale = 1;  // the integer scale the compositor announces (fractional ones round up)
};

// Asks the compositor of WAYLAND_DISPLAY. Empty, with `error`, when there is none or it does
// not tell the outputs' logical layout (no xdg-output).
std::vector<WaylandOutput> ListWaylandOutputs(std::string* error);

}  // namespace orvane
