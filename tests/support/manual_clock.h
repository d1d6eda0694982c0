// A clock the test moves by hand, so that timing rules are checked without sleeping.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace orvane::test {

class ManualClock final : public Clock {
  public:
    static constexpr int64_t kFrequency = 1'000'000'000;

    int64_t Now() const override {
        reads_.fetch_add(1);
        return now_.load();
    }
    int64_t Frequency() const override { return kFrequency; }

    void SetSeconds(double seconds) { now_.store(int64_t(seconds * kFrequency)); }
    // How often the clock has been read so far: a test whose only other reader is one
    // thread of the program sees that thread's turns go by.
    int64_t Reads() const { return reads_.load(); }

  private:
    std::atomic<int64_t> now_{0};
    mutable std::atomic<int64_t> reads_{0};
};

}  // namespace orvane::test
