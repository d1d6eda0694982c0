// The pointer in the X screen's device pixels. Qt's QCursor works in logical coordinates,
// which at 150 % or 200 % cannot name every device pixel: the region windows read and move
// the pointer through the X server itself, where they can.
#pragma once

#include <QPoint>

#include <vector>

#include "ui/scale_geometry.h"

namespace orvane {

// Where the pointer is, in device pixels.
QPoint DevicePointerPos(const std::vector<ScaledMonitor>& monitors);
// Moves the pointer to a device pixel.
void SetDevicePointerPos(const QPoint& device, const std::vector<ScaledMonitor>& monitors);

}  // namespace orvane
