// The pointer in the X screen's device pixels. Qt's QCursor works in logical coordinates,
// which at 150 % or 200 % cannot name every device pixel: the region windows read and move
// the pointer through the X server itself, where they can.
#pragma once

#include <QByteArray>
#include <QPoint>

#include <optional>

#include <vector>

#include "ui/scale_geometry.h"

namespace orvane {

// Where the pointer is, in device pixels.
QPoint DevicePointerPos(const std::vector<ScaledMonitor>& monitors);
// Moves the pointer to a device pixel.
void SetDevicePointerPos(const QPoint& device, const std::vector<ScaledMonitor>& monitors);

// Qt rounds the pointer's positions to logical pixels (at 200 % only every second device
// pixel can be pressed on); the X server's own events have the device pixel. A window that
// needs it reads its native events (QWidget::nativeEvent) with this.
struct DevicePointerEvent {
    enum Kind { kPress, kRelease, kMotion } kind = kMotion;
    Qt::MouseButton button = Qt::NoButton;  // of a press or release
    QPoint root;                            // on the X screen, in device pixels
};
// The pointer event an X event is (core or XInput 2), or nothing.
std::optional<DevicePointerEvent> ReadDevicePointerEvent(const QByteArray& eventType,
                                                         const void* message);
// True when this program's pointer events come from an X server (ReadDevicePointerEvent then
// sees all of them).
bool PointerEventsFromX();

}  // namespace orvane
