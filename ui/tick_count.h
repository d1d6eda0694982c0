// Milliseconds of the monotonic clock: the time base of the countdown, the floating window's
// clock and its idle timer, which the record area hands between them.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvane {

inline int64_t TickCountMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace orvane
