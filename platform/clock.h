// The monotonic clock every recording is timed by, behind a small interface so that tests
// can drive time by hand instead of sleeping.
#pragma once

#include <cstdint>

namespace orvane {

class Clock {
  public:
    virtual ~Clock() = default;
    // Current counter value in ticks.
    virtual int64_t Now() const = 0;
    // Ticks per second.
    virtual int64_t Frequency() const = 0;
};

// CLOCK_MONOTONIC in nanoseconds (frequency 1 000 000 000).
const Clock& SystemClock();

}  // namespace orvane
