/*
 * Reads the monotonic clock as a single count of nanoseconds.
 */
#include "platform/clock.h"

#include <ctime>

namespace orvane {

namespace {

class MonotonicClock final : public Clock {
  public:
    int64_t Now() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // For example, 2 s and 5 ns become 2000000005.
        return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    int64_t Frequency() const override { return 1'000'000'000; }
};

}  // namespace

const Clock& SystemClock() {
    // Built on the first call and shared by later ones.
    static const MonotonicClock clock;
    return clock;
}

}  // namespace orvane
