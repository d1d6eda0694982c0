// The monitors as the window sees them (Qt's screens, which follow RandR), and the work area
// of one of them: the window's side of the monitor list orvane-record reads from RandR.
#pragma once

#include <QRect>

#include <vector>

#include "platform/screen_monitor.h"

namespace orvane {

// Every monitor with its name, place and whether it is the primary one.
std::vector<ScreenMonitor> DesktopMonitors();

// The work area (the monitor less the desktop's panels) of the monitor named `name`; the
// primary monitor's when there is none of that name.
QRect MonitorWorkArea(const std::string& name);

QRect ToQRect(const ScreenRect& r);

// The desktop the region windows cover: every monitor, from the screen's origin (the X
// screen's own coordinates, in which regions are kept).
QSize DesktopExtent();

}  // namespace orvane
