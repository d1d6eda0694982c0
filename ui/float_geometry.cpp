/*
 * Computes positions and clock digits from the arguments alone, with no state between calls. The
 * hide and show functions give only a target left edge; SlideLeftAt turns it into a position for a
 * moment in time.
 */
#include "ui/float_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace orvane {

namespace {

// Edges past the last pixel, as the slides count them.
int RightEnd(const QRect& r) {
    // One more than QRect::right(): x 0 and width 1920 give 1920.
    return r.x() + r.width();
}
int BottomEnd(const QRect& r) {
    return r.y() + r.height();
}

}  // namespace

QPoint FloatStartPlace(const QRect& work, const QSize& bar) {
    return QPoint(RightEnd(work) + kFloatStripPx - bar.width(), BottomEnd(work) - bar.height());
}

QPoint ClampFloatDrag(const QPoint& wanted, const QSize& bar, const QRect& work) {
    QPoint p = wanted;
    if (p.x() < work.x() - kFloatStripPx)
        p.setX(work.x() - kFloatStripPx);
    else if (p.x() + bar.width() > RightEnd(work) + kFloatStripPx)
        p.setX(RightEnd(work) + kFloatStripPx - bar.width());
    if (p.y() < work.y())
        p.setY(work.y());
    else if (p.y() + bar.height() > BottomEnd(work))
        p.setY(BottomEnd(work) - bar.height());
    return p;
}

std::optional<int> FloatHiddenLeft(const QRect& bar, const QRect& work) {
    // The left edge wins when both are near. With work from 0 to 1920, a 300-pixel bar at 30 goes
    // to -292, leaving pixels 0 to 7 showing.
    if (std::abs(bar.x() - work.x()) <= kFloatEdgePx)
        return work.x() + kFloatStripPx - bar.width();
    if (std::abs(RightEnd(bar) - RightEnd(work)) <= kFloatEdgePx)
        return RightEnd(work) - kFloatStripPx;
    return std::nullopt;
}

int FloatShownLeft(const QRect& bar, const QRect& work) {
    // A bar hidden at -292 returns to -8.
    if (bar.x() < work.x() - kFloatStripPx)
        return work.x() - kFloatStripPx;
    if (RightEnd(bar) > RightEnd(work) + kFloatStripPx)
        return RightEnd(work) + kFloatStripPx - bar.width();
    return bar.x();
}

int SlideLeftAt(int fromLeft, int toLeft, double pxPerMs, int64_t elapsedMs) {
    const double moved = pxPerMs * double(std::max<int64_t>(elapsedMs, 0));
    const int distance = std::abs(toLeft - fromLeft);
    // Capped while still a double, so a long wait cannot overflow the int, and the slide lands
    // exactly on toLeft.
    const int step = int(std::min<double>(moved, distance));
    return toLeft >= fromLeft ? fromLeft + step : fromLeft - step;
}

std::array<int, 6> FloatClockDigits(uint64_t elapsedMs) {
    const uint64_t seconds = elapsedMs / 1000, minutes = seconds / 60, hours = minutes / 60;
    // 3723000 ms is 3723 s, shown as 01 02 03.
    const int h = int(hours % 100), m = int(minutes - 60 * hours), s = int(seconds - 60 * minutes);
    return {h / 10, h % 10, m / 10, m % 10, s / 10, s % 10};
}

}  // namespace orvane
