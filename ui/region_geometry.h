// The geometry of choosing the recorded rectangle, as pure functions: the region's clamping
// to the screen, the frame's hit zones and drag steps, where the size label and the magnifier
// go in the selection window and around the frame, and the frame window's bounds.
//
// Two kinds of rectangle: a region is inclusive (right and bottom are the last column and row
// inside, so its width is right - left + 1); a box is exclusive (right and bottom are one past
// the last pixel), as drawing and hit testing use them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace orvane {

struct Region {
    int left = 0, top = 0, right = -1, bottom = -1;

    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    // The same rectangle with the smaller coordinates first.
    Region Normalised() const;
    bool operator==(const Region&) const = default;
};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return left >= right || top >= bottom; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Intersects(const Box& o) const;
    Box Grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const Box&) const = default;
};

// The smallest box holding both; an empty one adds nothing.
Box UnionBox(const Box& a, const Box& b);
// The pixels of a region as a box.
inline Box BoxOf(const Region& r) {
    return {r.left, r.top, r.right + 1, r.bottom + 1};
}

// The "nothing chosen" region of the notifications.
inline constexpr Region kNoRegion{0, 0, -1, -1};
// The smallest region the frame keeps, in each direction.
inline constexpr int kMinRegionSide = 100;
// The magnifier: a 25 × 25 pixel square around the point zoomed seven times, above a line
// with the point's coordinates.
inline constexpr int kMagnifierWidth = 181;
inline constexpr int kMagnifierHeight = 213;
// How many times larger the magnifier is drawn on a screen of `scale` (Qt's device-pixel
// ratio): the nearest whole number, so that each zoomed pixel stays a square of whole pixels.
int MagnifierZoom(double scale);

bool IsFullScreen(const Region& r, const QSize& screen);

// Where a wanted region lands: moved back onto the screen keeping its size where it can, cut
// at the screen's edges where it cannot, and at least 100 × 100.
Region ClampRegion(const Region& wanted, const QSize& screen);

// "400 × 300  [100, 100, 500, 400]": the size, then the edges with right and bottom one past
// the region.
QString RegionLabelText(const Region& r);

// What a press on the frame does. kNone: not on the frame's ring (inside or outside it),
// which moves the region where the frame takes the press at all.
enum class FrameHit {
    kNone,
    kLeft,
    kRight,
    kTop,
    kTopLeft,
    kTopRight,
    kBottom,
    kBottomLeft,
    kBottomRight
};

// The ring's handle zones of a region, in the order they are tested.
struct FrameZone {
    Box box;
    FrameHit hit;
};
// `zoom` (see MagnifierZoom) makes the ring and its zones that many times as wide and long.
std::vector<FrameZone> FrameZones(const Region& r, int zoom = 1);
FrameHit FrameHitAt(const Region& r, const QPoint& screenPoint, int zoom = 1);

// One step of a drag of kind `hit` (kNone moves the whole region) that began on `start`,
// with the pointer `dx`, `dy` away from where it was pressed.
Region DragRegion(FrameHit hit, const Region& start, int dx, int dy, const QSize& screen);
// What the magnifier shows during a drag: the dragged corner or edge, the pointer's other
// coordinate.
QPoint DragFocus(FrameHit hit, const Region& r, const QPoint& cursor);
// Where an arrow key (Qt::Key_Left … Key_Down) moves the pointer: one pixel, never past the
// screen's edges (0 to its width and height). Nothing for any other key.
std::optional<QPoint> ArrowKeyStep(int key, const QPoint& pointer, const QSize& screen);

// The selection window's label box for a text of size `text`: above the rectangle, or just
// inside its top edge when there is no room; right of its left edge, or left of the
// rectangle near the screen's right edge.
Box SelLabelBox(const Region& r, const QSize& text, const QSize& screen);
// The selection window's magnifier: below right of the cursor, flipped left or up near the
// right or bottom edge. `zoom` times as large on a scaled screen (see MagnifierZoom).
Box SelMagnifierBox(const QPoint& cursor, const QSize& screen, int zoom = 1);

// The frame's label box (with its close button's room), or nothing when no place fits.
std::optional<Box> FrameLabelBox(const Region& r, const QSize& text, const QSize& screen,
                                 bool recording, int zoom = 1);
// The label's close button.
Box CloseButtonBox(const Box& label, int zoom = 1);
// The magnifier beside the region during a drag, or inside it when no side has room, or
// nothing.
std::optional<Box> FrameMagnifierBox(const Region& r, const std::optional<Box>& label,
                                     const QPoint& focus, const QSize& screen, int zoom = 1);
// The two magnifiers on a desktop of several monitors: placed as above on `monitor` (device
// pixels, the monitor under the pointer or the focus), so that the magnifier stays on it and
// never falls into a part of the desktop that no monitor shows.
Box SelMagnifierBoxOn(const QPoint& cursor, const Box& monitor, int zoom = 1);
std::optional<Box> FrameMagnifierBoxOn(const Region& r, const std::optional<Box>& label,
                                       const QPoint& focus, const Box& monitor, int zoom = 1);
// The frame window: the whole screen during a drag, else the region grown by 3 pixels and
// the label.
Box FrameWindowBounds(const Region& r, const std::optional<Box>& label, bool dragging,
                      const QSize& screen, int zoom = 1);

// What the frame draws, in screen coordinates: the eight bars and the one or two dotted
// rectangles (given as their outline's boxes) for a thickness of 6 (adjustable) or 3
// (recording). At 3 all of it lies outside the region.
struct FrameDrawing {
    std::vector<Box> bars;
    std::vector<Box> outlines;
};
// At `zoom` the thickness is given already multiplied (6 × zoom or 3 × zoom).
FrameDrawing FrameParts(const Region& r, int thickness, int zoom = 1);

}  // namespace orvane
