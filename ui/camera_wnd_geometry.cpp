/*
 * Works out the camera window's rectangles from plain numbers and keeps no state between calls.
 * PlaceCameraWnd, DragCameraWnd and SquareCameraWnd yield a whole shape in screen coordinates,
 * which may start left of or above the screen. ClipCameraWnd turns that shape into a system window
 * plus the cut-off amounts, and CameraWndPlace::Local gives the whole shape back in window
 * coordinates. Outline, hit test and button layout work on that local rectangle, so its left and
 * top may be negative. Right and bottom edges lie one past the last pixel throughout, which is why
 * left plus width is used instead of QRect::right().
 */
#include "ui/camera_wnd_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

// The resize ring along the outline, and the rectangle's corner and edge zones inside it.
constexpr int kRingPx = 4;
// For round windows only: a point on the ring this near a side of the bounding box takes that
// side, and the rest of the ring counts as corners.
constexpr int kRoundEdgePx = 16;
constexpr int kCornerPx = 6;
constexpr int kEdgePx = 3;
// A saved place narrower or lower than this is no place.
constexpr int kSmallestSavedPx = 20;

// The far edges are excluded, so zones that share a border never both claim a pixel.
bool Inside(const QPoint& p, int x0, int y0, int x1, int y1) {
    return p.x() >= x0 && p.x() < x1 && p.y() >= y0 && p.y() < y1;
}

int Rounded(double value) {
    return int(value + 0.5);
}

int Distance(const QPoint& a, const QPoint& b) {
    return Rounded(std::hypot(double(a.x() - b.x()), double(a.y() - b.y())));
}

// A negative amount grows the rectangle. Width and height change by twice the amount, so they stay
// odd or even as they were.
CameraShapeRect Inset(const CameraShapeRect& r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// A round window resized by an edge or corner: it shrinks (or grows) by the same amount on
// every side, so that its centre stays, and never below the minimum diameter.
CameraShapeRect ResizeRound(CameraHit hit, const CameraShapeRect& start, const QPoint& pressed,
                            const QPoint& now) {
    const int dx = now.x() - pressed.x();
    const int dy = now.y() - pressed.y();
    // The inset for every side, positive to shrink. Pulling the left edge 10 pixels to the right
    // turns a diameter of 300 into 280.
    int e = 0;
    switch (hit) {
        case CameraHit::Left:
            e = dx;
            break;
        case CameraHit::Right:
            e = -dx;
            break;
        case CameraHit::Top:
            e = dy;
            break;
        case CameraHit::Bottom:
            e = -dy;
            break;
        default: {
            // The width serves for both axes because a round shape is square. Only corners get
            // here, as DragCameraWnd deals with Client before calling.
            const QPoint centre(start.left + start.Width() / 2, start.top + start.Width() / 2);
            const int d0 = Distance(centre, pressed);
            const bool top = hit == CameraHit::TopLeft || hit == CameraHit::TopRight;
            const bool left = hit == CameraHit::TopLeft || hit == CameraHit::BottomLeft;
            // Beyond the centre the distance would grow again and the circle with it, so crossing
            // either axis is caught first. The inset is then that of a pointer 10 pixels from the
            // centre, and the loop below backs it off.
            const bool crossedY = top ? now.y() >= centre.y() : now.y() < centre.y();
            const bool crossedX = left ? now.x() >= centre.x() : now.x() < centre.x();
            // Past the centre the corner has nothing left to pull: as small as it gets.
            e = crossedX || crossedY ? d0 - 10 : d0 - Distance(centre, now);
            break;
        }
    }
    CameraShapeRect n = Inset(start, e);
    // Each step back adds two pixels, so the loop ends even for a start below the minimum, where
    // the inset turns negative. From 300 with an inset of 100 it stops at 75, a diameter of 150;
    // an odd diameter stops at 151.
    while ((n.Width() & ~1) < kCameraWndMinSide)
        n = Inset(start, --e);
    return n;
}

}  // namespace

// Adding the clipped part restores the full size: a shape from -50 to 200 has a window 200 wide
// and a local rectangle at -50, 250 wide.
QRect CameraWndPlace::Local() const {
    return QRect(-clipX, -clipY, clipX + window.width(), clipY + window.height());
}

CameraShapeRect PlaceCameraWnd(const std::optional<CameraShapeRect>& saved, bool elliptic,
                               const std::vector<QRect>& monitors, const QRect& primary) {
    if (saved) {
        CameraShapeRect r = *saved;
        if (elliptic) {
            // The top-left corner is kept here, unlike in SquareCameraWnd, which centres the
            // square.
            const int side = std::min(r.Width(), r.Height());
            r.right = r.left + side;
            r.bottom = r.top + side;
        }
        // A single shared pixel is enough, while merely touching edges do not count. With no
        // monitors the saved place is dropped.
        const bool shown = std::any_of(monitors.begin(), monitors.end(), [&](const QRect& m) {
            return r.right > m.left() && r.left < m.left() + m.width() && r.bottom > m.top() &&
                   r.top < m.top() + m.height();
        });
        // The size is checked after squaring, so a saved 300 by 10 fails for a round window too.
        if (shown && r.Width() >= kSmallestSavedPx && r.Height() >= kSmallestSavedPx)
            return r;
    }
    const int w = primary.width();
    const int h = primary.height();
    // On a 1920 by 1080 primary monitor at the origin this gives left 1280, top 360 and side 360.
    const int left = primary.left() + w - w / 3;
    const int top = primary.top() + (h - h / 3) / 2;
    const int side = std::min(w / 3, h / 3);
    return {left, top, left + side, top + side};
}

CameraWndPlace ClipCameraWnd(const CameraShapeRect& shape) {
    CameraWndPlace place;
    // Only the left and top are cut; right and bottom keep their screen positions, so the window's
    // size is also where the shape ends in window coordinates.
    place.clipX = std::max(-shape.left, 0);
    place.clipY = std::max(-shape.top, 0);
    const int left = std::max(shape.left, 0);
    const int top = std::max(shape.top, 0);
    // A system window has at least one pixel, even for a shape wholly off the screen.
    place.window =
        QRect(left, top, std::max(shape.right - left, 1), std::max(shape.bottom - top, 1));
    return place;
}

QRegion CameraShapeRegion(const QRect& local, bool elliptic) {
    QRegion shape(local, elliptic ? QRegion::Ellipse : QRegion::Rectangle);
    if (local.left() < 0 || local.top() < 0)
        shape &= QRegion(0, 0, local.x() + local.width(), local.y() + local.height());
    return shape;
}

CameraHit HitTestCameraWnd(const QPoint& p, const QRect& local, const QSize& window,
                           bool elliptic) {
    // Both regions are clipped alike, so a side cut off by 4 pixels or more leaves no ring along
    // the screen's edge and cannot be grabbed there.
    const QRegion ring =
        CameraShapeRegion(local, elliptic) -
        CameraShapeRegion(local.adjusted(kRingPx, kRingPx, -kRingPx, -kRingPx), elliptic);
    // With an empty ring the zones below decide alone.
    if (!ring.isEmpty() && !ring.contains(p))
        return CameraHit::Client;
    const int l = local.left();
    const int t = local.top();
    const int r = window.width();
    const int b = window.height();
    if (elliptic) {
        if (p.x() < l + kRoundEdgePx)
            return CameraHit::Left;
        if (p.y() < t + kRoundEdgePx)
            return CameraHit::Top;
        if (p.x() > r - kRoundEdgePx)
            return CameraHit::Right;
        if (p.y() > b - kRoundEdgePx)
            return CameraHit::Bottom;
        // The rest of the circle is split at the middle of the whole shape, not of the visible
        // part: with l at -50 and r at 250 the halves meet at 100.
        const bool left = p.x() < l + ((r - l) >> 1);
        const bool top = p.y() < t + ((b - t) >> 1);
        if (top)
            return left ? CameraHit::TopLeft : CameraHit::TopRight;
        return left ? CameraHit::BottomLeft : CameraHit::BottomRight;
    }
    struct Zone {
        int x0, y0, x1, y1;
        CameraHit hit;
    };
    const Zone zones[] = {
        {l, t, l + kCornerPx, t + kCornerPx, CameraHit::TopLeft},
        {l, t + kCornerPx, l + kEdgePx, b - kCornerPx, CameraHit::Left},
        {l, b - kCornerPx, l + kCornerPx, b, CameraHit::BottomLeft},
        {l + kCornerPx, b - kEdgePx, r - kCornerPx, b, CameraHit::Bottom},
        {l + kCornerPx, t, r - kCornerPx, t + kEdgePx, CameraHit::Top},
        {r - kCornerPx, t, r, t + kCornerPx, CameraHit::TopRight},
        {r - kEdgePx, t + kCornerPx, r, b - kCornerPx, CameraHit::Right},
        {r - kCornerPx, b - kCornerPx, r, b, CameraHit::BottomRight},
    };
    for (const Zone& z : zones) {
        if (Inside(p, z.x0, z.y0, z.x1, z.y1))
            return z.hit;
    }
    // Edge zones are 3 pixels deep and the ring 4, so the ring's innermost pixel between the
    // corners still moves the window.
    return CameraHit::Client;
}

CameraShapeRect DragCameraWnd(CameraHit hit, const CameraShapeRect& start, const QPoint& pressed,
                              const QPoint& now, bool elliptic) {
    const int dx = now.x() - pressed.x();
    const int dy = now.y() - pressed.y();
    // Every drag is reckoned from the shape at the press, so steps do not add up and a clamped
    // edge follows again once the pointer comes back.
    if (hit == CameraHit::Client)
        return {start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
    if (elliptic)
        return ResizeRound(hit, start, pressed, now);
    CameraShapeRect n = start;
    const bool left =
        hit == CameraHit::Left || hit == CameraHit::TopLeft || hit == CameraHit::BottomLeft;
    const bool right =
        hit == CameraHit::Right || hit == CameraHit::TopRight || hit == CameraHit::BottomRight;
    const bool top =
        hit == CameraHit::Top || hit == CameraHit::TopLeft || hit == CameraHit::TopRight;
    const bool bottom =
        hit == CameraHit::Bottom || hit == CameraHit::BottomLeft || hit == CameraHit::BottomRight;
    // The dragged edge yields to the minimum size; the opposite one stays.
    if (left)
        n.left = std::min(start.left + dx, n.right - kCameraWndMinSide);
    // With edges at 100 and 400, pulling the right one by -200 gives max(200, 250), so it stops at
    // 250.
    if (right)
        n.right = std::max(start.right + dx, n.left + kCameraWndMinSide);
    if (top)
        n.top = std::min(start.top + dy, n.bottom - kCameraWndMinSide);
    if (bottom)
        n.bottom = std::max(start.bottom + dy, n.top + kCameraWndMinSide);
    return n;
}

CameraShapeRect SquareCameraWnd(const CameraShapeRect& shape) {
    CameraShapeRect r = shape;
    const int w = r.Width();
    const int h = r.Height();
    const int side = std::min(w, h);
    // A 400 by 300 shape at left 100 moves its left by 200 - 150 = 50 and becomes 150 to 450.
    if (w > h)
        r.left += (w >> 1) - (side >> 1);
    else if (h > w)
        r.top += (h >> 1) - (side >> 1);
    r.right = r.left + side;
    r.bottom = r.top + side;
    return r;
}

CameraButtonRects LayoutCameraButtons(const QRect& local, bool elliptic, bool shapeButton) {
    const int l = local.left();
    const int t = local.top();
    const int r = local.x() + local.width();
    const int b = local.y() + local.height();
    constexpr int half = kCameraButtonSide / 2;
    std::array<QRect, kCameraButtonCount> places;
    if (elliptic) {
        const int radius = (r - l) >> 1;
        const int cx = l + radius;
        const int cy = t + (b - t) / 2;
        // The buttons stand on a circle inside the outline, a short arc apart.
        const double rho = radius - kCameraButtonSide;
        // The angle follows from the arc length: a diameter of 300 has rho 126 and the arc held at
        // 50, about 23 degrees, while 150 has rho 51 and an arc of about 40, 45 degrees.
        const double arc = std::clamp(std::numbers::pi * rho / 4, 20.0, 50.0);
        const double theta = arc / rho;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        QPoint centre(cx, t + half);
        for (QRect& place : places) {
            place =
                QRect(centre.x() - half, centre.y() - half, kCameraButtonSide, kCameraButtonSide);
            // Turns the previous centre about the middle by theta; as y points down, this runs
            // clockwise.
            const double ddx = centre.x() - cx;
            const double ddy = centre.y() - cy;
            centre = QPoint(Rounded(ddx * c - ddy * s + cx), Rounded(ddx * s + ddy * c + cy));
        }
    } else {
        // A height of 150 gives a step of 30; from 250 on it stays at 50.
        const int step = std::clamp((b - t) / 5, 20, 50);
        for (int i = 0; i < kCameraButtonCount; ++i)
            places[size_t(i)] =
                QRect(r - kCameraButtonSide, t + i * step, kCameraButtonSide, kCameraButtonSide);
    }
    CameraButtonRects buttons;
    // Indexes keep their meaning without the shape button: its entry stays empty, mirror takes
    // place 1, and the last place is unused.
    for (int i = 0; i < kCameraButtonCount; ++i) {
        if (shapeButton)
            buttons[size_t(i)] = places[size_t(i)];
        else if (i != kCameraShape)
            buttons[size_t(i)] = places[size_t(i < kCameraShape ? i : i - 1)];
    }
    return buttons;
}

int CameraButtonAt(const CameraButtonRects& buttons, const QPoint& point) {
    for (int i = 0; i < kCameraButtonCount; ++i) {
        const std::optional<QRect>& rect = buttons[size_t(i)];
        // The square's corners lie outside the ellipse and do not count as the button.
        if (rect && QRegion(*rect, QRegion::Ellipse).contains(point))
            return i;
    }
    return -1;
}

}  // namespace orvane
