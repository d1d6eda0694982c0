// The camera window's geometry as pure functions: where it is placed, how a shape that runs
// off the screen's left or top edge is clipped, which zone a point is in, how a drag moves or
// resizes it (150-pixel minimum, a circle kept round about its centre), the shape switch, and
// where its small round buttons sit.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <array>
#include <optional>
#include <vector>

namespace orvane {

// A rectangle as the window's place is stored: right and bottom are past the last pixel.
struct CameraShapeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CameraShapeRect&) const = default;
};

inline constexpr int kCameraWndMinSide = 150;
inline constexpr int kCameraButtonSide = 24;
// Close, shape, mirror, properties, formats: indexed by what the button does.
inline constexpr int kCameraButtonCount = 5;
enum CameraButton {
    kCameraClose = 0,
    kCameraShape,
    kCameraMirror,
    kCameraProperties,
    kCameraFormats
};

// The place of a new window: the saved shape rectangle (made square for a round window) when
// enough of it is on one of the monitors (as Qt places windows), else a square in the right
// third of the primary monitor, vertically centred.
CameraShapeRect PlaceCameraWnd(const std::optional<CameraShapeRect>& saved, bool elliptic,
                               const std::vector<QRect>& monitors, const QRect& primary);

// The system window for a shape rectangle: the shape with its left and top edges held at the
// screen's, and how far the shape reaches past them.
struct CameraWndPlace {
    QRect window;  // screen coordinates
    int clipX = 0, clipY = 0;
    // The shape in window coordinates (it starts at -clipX, -clipY).
    QRect Local() const;
};
CameraWndPlace ClipCameraWnd(const CameraShapeRect& shape);

// The window's outline (window coordinates): the ellipse or rectangle `local`, without what
// lies left of or above the window.
QRegion CameraShapeRegion(const QRect& local, bool elliptic);

// Where a press lands: inside the picture (moves the window) or on an edge or corner of
// the 4-pixel ring along the outline (resizes it).
enum class CameraHit {
    Client,
    Left,
    Right,
    Top,
    TopLeft,
    TopRight,
    Bottom,
    BottomLeft,
    BottomRight
};
// `point` and `local` in window coordinates; `window` is the system window's size.
CameraHit HitTestCameraWnd(const QPoint& point, const QRect& local, const QSize& window,
                           bool elliptic);

// The shape rectangle a drag gives: `start` is the shape at the press, `pressed` and `now`
// the pointer's screen positions at the press and now.
CameraShapeRect DragCameraWnd(CameraHit hit, const CameraShapeRect& start, const QPoint& pressed,
                              const QPoint& now, bool elliptic);

// The rectangle after switching to a round shape: a square of the shorter side, centred on
// the longer one. A square stays as it is.
CameraShapeRect SquareCameraWnd(const CameraShapeRect& shape);

// The buttons' rectangles (window coordinates) by function for the shape `local`: clockwise
// from the top centre on a circle, or a column at the right edge of a rectangle. The camera
// panel's window has no shape button; the others move up a place.
using CameraButtonRects = std::array<std::optional<QRect>, kCameraButtonCount>;
CameraButtonRects LayoutCameraButtons(const QRect& local, bool elliptic, bool shapeButton);
// The button whose round area holds `point`, or -1.
int CameraButtonAt(const CameraButtonRects& buttons, const QPoint& point);

}  // namespace orvane
