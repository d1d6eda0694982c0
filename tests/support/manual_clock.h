// A clock the test moves by hand, so that timing rules are checked without sleeping.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace orvane::test {

class ManualClock final : public Clock {
  public:
    static constexpr int64_t kFrequency = 1'000'000'000;

    int64_t Now() const override { return now_.load(); }
    int64_t Frequency() const override { return kFrequency; }

    void SetSeconds(double seconds) { now_.store(int64_t(seconds * kFrequency)); }

  private:
    std::atomic<int64_t> now_{0};
};

}  // namespace orvane::test
