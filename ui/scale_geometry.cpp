/*
 * Converts between Qt's logical coordinates and device pixels by picking one monitor and scaling
 * distances from its top-left corner, which is the same point in both systems. The desktop-wide
 * functions choose the monitor nearest to a point and pass the work to the per-monitor ones.
 * Single points round to the nearest pixel, while rectangles that must cover something round
 * outward. Results depend on the arguments alone.
 */
#include "ui/scale_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

// Qt scales with qRound: halves away from zero.
int QtRound(double v) {
    // The cast cuts toward zero, so the half needs the sign of the value: 2.5 gives 3 and -2.5
    // gives -3.
    return v >= 0 ? int(v + 0.5) : int(v - 0.5);
}

double Scale(double s) {
    // A zero or negative scale counts as 1, which keeps the divisions below defined.
    return s > 0 ? s : 1;
}

// How far a point lies outside a rectangle (0 inside), squared.
double DistanceSquared(double x, double y, double left, double top, double width, double height) {
    // The far edge is exclusive: for a monitor from 0 with width 1920, x = 1920 is outside and 1
    // away from the last pixel, 1919. The square is enough for comparing, so no root is taken.
    const double dx = x < left ? left - x : (x >= left + width ? x - (left + width - 1) : 0);
    const double dy = y < top ? top - y : (y >= top + height ? y - (top + height - 1) : 0);
    return dx * dx + dy * dy;
}

template <typename RectOf>
const ScaledMonitor* Nearest(double x, double y, const std::vector<ScaledMonitor>& monitors,
                             RectOf rectOf) {
    // Points into the caller's vector, so the result holds only while that vector lives unchanged;
    // it stays null for an empty one.
    const ScaledMonitor* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (const ScaledMonitor& m : monitors) {
        const QRectF r = rectOf(m);
        const double d = DistanceSquared(x, y, r.x(), r.y(), r.width(), r.height());
        // The strict comparison lets the earlier monitor win a tie, for example where two mirrored
        // monitors hold the same point.
        if (d < bestDistance) {
            best = &m;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

QRect LogicalRect(const ScaledMonitor& m) {
    const double s = Scale(m.scale);
    // Only the size is scaled: 2560 pixels at 1.5 are 1706.67, reported as 1707.
    return {m.device.x, m.device.y, QtRound(m.device.width / s), QtRound(m.device.height / s)};
}

QPoint DevicePoint(const QPointF& logical, const ScaledMonitor& m) {
    const double s = Scale(m.scale);
    // For a monitor starting at 1920 with scale 2, logical 2020 is 100 from the corner and becomes
    // 1920 + 200 = 2120.
    return {m.device.x + QtRound((logical.x() - m.device.x) * s),
            m.device.y + QtRound((logical.y() - m.device.y) * s)};
}

QPointF LogicalPoint(const QPoint& device, const ScaledMonitor& m) {
    const double s = Scale(m.scale);
    // Left unrounded, so that DevicePoint leads back to the same pixel: there, 2121 becomes
    // 2020.5.
    return {m.device.x + (device.x() - m.device.x) / s, m.device.y + (device.y() - m.device.y) / s};
}

const ScaledMonitor* MonitorAtLogical(const QPointF& logical,
                                      const std::vector<ScaledMonitor>& monitors) {
    return Nearest(logical.x(), logical.y(), monitors, [](const ScaledMonitor& m) {
        const double s = Scale(m.scale);
        // Logical rectangles can leave gaps: a 3840-pixel monitor at scale 2 ends at logical 1920,
        // while its neighbour still starts at 3840. Points in between go to the nearest one.
        return QRectF(m.device.x, m.device.y, m.device.width / s, m.device.height / s);
    });
}

const ScaledMonitor* MonitorAtDevice(const QPoint& device,
                                     const std::vector<ScaledMonitor>& monitors) {
    return Nearest(device.x(), device.y(), monitors, [](const ScaledMonitor& m) {
        return QRectF(m.device.x, m.device.y, m.device.width, m.device.height);
    });
}

Box MonitorBoxAt(const QPoint& device, const std::vector<ScaledMonitor>& monitors,
                 const QSize& desktop) {
    const ScaledMonitor* m = MonitorAtDevice(device, monitors);
    if (m == nullptr)
        return {0, 0, desktop.width(), desktop.height()};
    const ScreenRect& r = m->device;
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

QPoint DeviceFromLogical(const QPointF& logical, const std::vector<ScaledMonitor>& monitors) {
    const ScaledMonitor* m = MonitorAtLogical(logical, monitors);
    return m ? DevicePoint(logical, *m) : logical.toPoint();
}

QRect LogicalFromDevice(const ScreenRect& device, const std::vector<ScaledMonitor>& monitors) {
    const Box box{device.x, device.y, device.x + device.width, device.y + device.height};
    const ScaledMonitor* m =
        MonitorAtDevice({device.x + device.width / 2, device.y + device.height / 2}, monitors);
    return m ? PlaceCovering(box, *m).logical : box.ToQRect();
}

WindowPlace PlaceCovering(const Box& wanted, const ScaledMonitor& m) {
    const double s = Scale(m.scale);
    const int ox = m.device.x, oy = m.device.y;
    // Rounding down, also for offsets left of the monitor, keeps the window's first pixel at or
    // before the wanted one.
    const int left = ox + int(std::floor((wanted.left - ox) / s));
    const int top = oy + int(std::floor((wanted.top - oy) / s));
    // Taken from the rounded-up right edge minus the rounded-down left, not from the scaled width,
    // which could end short. From corner 0 at scale 1.5, the span 10 to 21 gives left 6, right 14
    // and width 8.
    int width = int(std::ceil((wanted.right - ox) / s)) - (left - ox);
    int height = int(std::ceil((wanted.bottom - oy) / s)) - (top - oy);
    auto place = [&] {
        // Corner and size are rounded separately, as Qt does: the example's left 6 becomes 9 and
        // its width 8 becomes 12, so the device span is 9 to 21. Width and height are captured by
        // reference, so a later call sees their new values.
        const int dl = ox + QtRound((left - ox) * s), dt = oy + QtRound((top - oy) * s);
        return WindowPlace{QRect(left, top, width, height),
                           {dl, dt, dl + QtRound(width * s), dt + QtRound(height * s)}};
    };
    // Qt rounds the size on its own: one more logical pixel where that falls short.
    WindowPlace p = place();
    if (p.device.right < wanted.right)
        ++width;
    if (p.device.bottom < wanted.bottom)
        ++height;
    return place();
}

Box DeviceBoxOfLocal(const QRect& local, const WindowPlace& place, double scale) {
    const double s = Scale(scale);
    // Rounded outward so that a repaint misses no partly touched pixel: local 1 to 3 at scale 1.5
    // covers 1 to 5. The far edge is left plus width because QRect::right() is one less.
    return {place.device.left + int(std::floor(local.left() * s)),
            place.device.top + int(std::floor(local.top() * s)),
            place.device.left + int(std::ceil((local.left() + local.width()) * s)),
            place.device.top + int(std::ceil((local.top() + local.height()) * s))};
}

QRect LocalOfDeviceBox(const Box& device, const WindowPlace& place, double scale) {
    const double s = Scale(scale);
    // Offsets are taken from the window's device corner before scaling. Going there and back can
    // only widen a rectangle: 1 to 5 at scale 1.5 returns as 0 to 4. The result is not clipped to
    // the window.
    const int left = int(std::floor((device.left - place.device.left) / s));
    const int top = int(std::floor((device.top - place.device.top) / s));
    const int right = int(std::ceil((device.right - place.device.left) / s));
    const int bottom = int(std::ceil((device.bottom - place.device.top) / s));
    return {left, top, right - left, bottom - top};
}

}  // namespace orvane
