// Where the countdown window stands and what it draws at a moment: pure functions, so the
// digit sequence and the shrinking are checked without a display.
#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>

namespace orvane {

inline constexpr int kCountDownSide = 160;
// The digit picture holds five cells; a countdown shows 5, 4, 3, 2, 1 at most.
inline constexpr int kCountDownLongestMs = 5000;

struct CountDownFrame {
    bool ended = false;
    int cell = 0;    // cell of count_down.png: digit cell + 1
    int size = 0;    // side of the drawn digit, shrinking from full to nothing each second
    int offset = 0;  // the digit's top-left corner inside the window, so that it stays centred
};

// The frame `elapsedMs` after the start of a countdown of `durationMs`.
CountDownFrame CountDownFrameAt(int64_t elapsedMs, int64_t durationMs);

// The window's rectangle: centred on `monitor` (the one recorded).
QRect CountDownPlace(const QRect& monitor);

}  // namespace orvane
