// A window's shape in device pixels. Qt's QWidget::setMask takes logical pixels and scales
// them, so at 150 % or 200 % a shape cannot follow a one-pixel line; on X11 the region
// windows set the X Shape of their native window themselves, in its own pixels.
#pragma once

#include <QRegion>
#include <QWidget>

namespace orvane {

// `shape` is in the window's device pixels, from its top-left corner; `scale` is the
// window's device-pixel ratio (used where the shape goes through Qt).
void SetWindowShape(QWidget& window, const QRegion& shape, double scale);
// The window takes its whole rectangle again.
void ClearWindowShape(QWidget& window);

}  // namespace orvane
