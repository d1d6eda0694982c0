// Which monitor "the whole screen" records: the stored choice (desktop_screen) resolved
// against the monitors there are now. Shared by the window and orvane-record.
#pragma once

#include <string>
#include <vector>

#include "platform/screen_monitor.h"
#include "settings/settings_table.h"

namespace orvane {

struct ScreenChoice {
    ScreenRect rect;       // what is recorded, in the screen's pixels
    std::string name;      // the monitor's name; kAllMonitors for all of them
    bool primary = false;  // the primary monitor was taken
    // The stored monitor is not there (unplugged, renamed): the primary one is taken instead.
    bool storedMissing = false;
};

// Resolves `stored` against `monitors` (as X11Screen::Monitors or the window's screens list
// them). Without monitors the result is empty. Without a primary one, the first is taken.
ScreenChoice ResolveScreenChoice(const std::string& stored,
                                 const std::vector<ScreenMonitor>& monitors);

// The box around every monitor.
ScreenRect MonitorsBounds(const std::vector<ScreenMonitor>& monitors);

// The monitor showing the largest part of `rect` (what a recording captures): the one its
// countdown and floating bar belong on. The primary one when `rect` is on none, or on two
// equally. Null without monitors.
const ScreenMonitor* MonitorHolding(const std::vector<ScreenMonitor>& monitors,
                                    const ScreenRect& rect);

// "the monitor DP-1 (1920x1080+1280+0)", "all monitors (3200x1080+0+0)".
std::string ScreenChoiceWords(const ScreenChoice& choice);

}  // namespace orvane
