// A rectangle of screen pixels and the two ways rectangles combine. Empty rectangles (zero
// width or height) stand for "nothing".
#pragma once

#include <algorithm>

namespace orvane {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    bool Overlaps(const ScreenRect& o) const {
        return x < o.x + o.width && y < o.y + o.height && x + width > o.x && y + height > o.y;
    }
};

// The smallest rectangle holding both; an empty one adds nothing.
inline ScreenRect UnionRect(const ScreenRect& a, const ScreenRect& b) {
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width),
              y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The common part, empty (zero size) when they do not meet.
inline ScreenRect IntersectRect(const ScreenRect& a, const ScreenRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width),
              y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// What a screen stream reports about its pictures (their size, its place on the desktop) is
// believed only within these bounds: beyond them it is a broken report, never a monitor.
inline constexpr int kLargestStreamSide = 16384;
inline bool UsableStreamSize(int width, int height) {
    return width > 0 && height > 0 && width <= kLargestStreamSide && height <= kLargestStreamSide;
}
inline bool PlausibleStreamPlace(const ScreenRect& r) {
    constexpr int kFarthest = 1 << 20;
    return UsableStreamSize(r.width, r.height) && r.x > -kFarthest && r.x < kFarthest &&
           r.y > -kFarthest && r.y < kFarthest;
}

}  // namespace orvane
