// The monitors as the window sees them, in the X screen's device pixels (RandR's monitors, as
// orvane-record reads them; Qt's screens on a Wayland desktop), with Qt's scale factor of each,
// and the work area of one of them in Qt's logical coordinates.
#pragma once

#include <QRect>

#include <vector>

#include "platform/screen_monitor.h"
#include "ui/scale_geometry.h"

namespace orvane {

// Every monitor with its name, place and whether it is the primary one, in device pixels.
std::vector<ScreenMonitor> DesktopMonitors();
// The same monitors with the scale factor Qt draws our windows at on each.
std::vector<ScaledMonitor> ScaledDesktopMonitors();
// A rectangle of device pixels as Qt places windows (logical coordinates).
QRect LogicalMonitorRect(const ScreenRect& device);

// The work area (the monitor less the desktop's panels) of the monitor named `name`; the
// primary monitor's when there is none of that name. In logical coordinates.
QRect MonitorWorkArea(const std::string& name);

QRect ToQRect(const ScreenRect& r);

// The desktop the region windows cover: every monitor, from the screen's origin (the X
// screen's own coordinates, in which regions are kept), in device pixels.
QSize DesktopExtent();

}  // namespace orvane
