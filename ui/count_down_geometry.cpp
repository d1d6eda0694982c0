#include "ui/count_down_geometry.h"

#include <algorithm>

namespace orvane {

CountDownFrame CountDownFrameAt(int64_t elapsedMs, int64_t durationMs) {
    CountDownFrame frame;
    if (elapsedMs >= durationMs) {
        frame.ended = true;
        return frame;
    }
    // The very start (or a start time that lies ahead) shows the first digit whole, not the
    // next higher digit at size nothing.
    const int64_t remaining = std::min(durationMs - elapsedMs, durationMs - 1);
    frame.cell = int(std::min<int64_t>(remaining / 1000, 4));
    frame.size = int(remaining % 1000 * kCountDownSide / 1000);
    frame.offset = (kCountDownSide - frame.size) / 2;
    return frame;
}

QRect CountDownPlace(const QRect& monitor) {
    return QRect(monitor.x() + (monitor.width() - kCountDownSide) / 2,
                 monitor.y() + (monitor.height() - kCountDownSide) / 2, kCountDownSide,
                 kCountDownSide);
}

}  // namespace orvane
