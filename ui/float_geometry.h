// The floating bar's geometry and clock as pure functions: where it starts, how a drag is
// held inside the work area, where the slides to and from a screen edge end, and the six
// digits of its clock. Rectangles are Qt's (right() = x + width - 1).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

// The strip of the bar left showing at a screen edge, and how far out of the work area the
// bar may stand on the left and right.
inline constexpr int kFloatStripPx = 8;
// A bar whose edge is this close to a screen edge hides at that edge.
inline constexpr int kFloatEdgePx = 50;

// Bottom right of the work area, standing out by the strip width on the right.
QPoint FloatStartPlace(const QRect& work, const QSize& bar);

// A dragged bar's top-left corner: within the work area widened by the strip on the left and
// right, never above or below it.
QPoint ClampFloatDrag(const QPoint& wanted, const QSize& bar, const QRect& work);

// Where a bar at `bar` goes when it hides (after the idle time, or during a countdown): its
// left edge with only the strip showing at a screen edge — the left one when its left edge is
// within the edge distance, else the right one when its right edge is — or nothing when it is
// near neither (a bar in the middle of the screen never hides).
std::optional<int> FloatHiddenLeft(const QRect& bar, const QRect& work);

// Where a hidden bar comes back to: fully inside the work area widened by the strip.
int FloatShownLeft(const QRect& bar, const QRect& work);

// A bar sliding from `fromLeft` to `toLeft` at `pxPerMs`, `elapsedMs` after it began.
int SlideLeftAt(int fromLeft, int toLeft, double pxPerMs, int64_t elapsedMs);

// The clock's six digits (hours, minutes, seconds; two each) for `elapsedMs` of recording.
// Hours past 99 wrap to 00.
std::array<int, 6> FloatClockDigits(uint64_t elapsedMs);

}  // namespace orvane
