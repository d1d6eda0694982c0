// Between the windows' logical coordinates and the X screen's device pixels, as pure
// functions of the monitors and their scale factors.
//
// Qt on X11 keeps each monitor's top-left corner at its place in device pixels and divides
// everything from there by the monitor's scale factor: a monitor of 3840 × 2160 at +0+0 and
// scale 2 is the logical rectangle 0,0 1920 × 1080; a point 100 logical pixels right of the
// corner is 200 device pixels right of it. Regions, monitors and recordings are kept in
// device pixels; only what Qt hands us (pointer positions, window places) is logical.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <vector>

#include "platform/screen_rect.h"
#include "ui/region_geometry.h"

namespace orvane {

struct ScaledMonitor {
    ScreenRect device;  // in the X screen's pixels
    double scale = 1;   // Qt's device-pixel ratio of the monitor
    bool operator==(const ScaledMonitor&) const = default;
};

// The monitor's rectangle as Qt reports it (its size divided by the scale, rounded).
QRect LogicalRect(const ScaledMonitor& m);

// A point in Qt's global coordinates on `m` in device pixels, to the nearest pixel; and back.
QPoint DevicePoint(const QPointF& logical, const ScaledMonitor& m);
QPointF LogicalPoint(const QPoint& device, const ScaledMonitor& m);

// The monitor whose logical rectangle holds the point, else the one nearest to it; null for
// an empty list.
const ScaledMonitor* MonitorAtLogical(const QPointF& logical,
                                      const std::vector<ScaledMonitor>& monitors);
// The monitor holding the device point, else the one nearest to it; null for an empty list.
const ScaledMonitor* MonitorAtDevice(const QPoint& device,
                                     const std::vector<ScaledMonitor>& monitors);

// That monitor's rectangle as a box; the whole `desktop` (from 0,0) without monitors.
Box MonitorBoxAt(const QPoint& device, const std::vector<ScaledMonitor>& monitors,
                 const QSize& desktop);

// A logical point anywhere on the desktop in device pixels (unscaled without monitors).
QPoint DeviceFromLogical(const QPointF& logical, const std::vector<ScaledMonitor>& monitors);
// A rectangle of device pixels as the logical rectangle Qt windows are placed with: the
// monitor holding its centre scales it (its top-left rounded down, its size up).
QRect LogicalFromDevice(const ScreenRect& device, const std::vector<ScaledMonitor>& monitors);

// Where a window must go for its pixels to cover the device box `wanted`: its logical
// geometry, and the device pixels Qt then gives it (the logical geometry scaled as Qt does,
// each coordinate rounded), which hold `wanted` and exceed it by less than two pixels a side.
struct WindowPlace {
    QRect logical;
    Box device;
    bool operator==(const WindowPlace&) const = default;
};
WindowPlace PlaceCovering(const Box& wanted, const ScaledMonitor& m);

// The device box of `m` that a window's local logical rectangle covers (rounded outward),
// and the local logical rectangle that covers a device box: for repaints of windows whose
// pixels are kept in device pixels, with `place` the window's.
Box DeviceBoxOfLocal(const QRect& local, const WindowPlace& place, double scale);
QRect LocalOfDeviceBox(const Box& device, const WindowPlace& place, double scale);

}  // namespace orvane
