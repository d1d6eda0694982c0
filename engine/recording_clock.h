// The recording clock: counter ticks since the start, pauses excluded. Read by every capture
// and encode thread; paused and resumed from the UI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/spin_lock.h"
#include "platform/clock.h"

namespace orvane {

class RecordingClock {
  public:
    explicit RecordingClock(const Clock& clock)
        : clock_(clock), clockFrequency_(clock.Frequency()) {}

    // Time origin: taken just before the start gate opens.
    void Begin();
    void Pause();
    void Resume();
    // Fixes the stop time (closing an open pause first). Later calls change nothing.
    void MarkStopped();

    // Ticks recorded so far. Stands still while paused.
    int64_t ElapsedTicks() const;
    // The recording time at the stop (valid once stopped).
    int64_t StopTicks() const;

    bool Started() const { return state_.load(std::memory_order_acquire) & kStarted; }
    bool Stopped() const { return state_.load(std::memory_order_acquire) & kStopped; }
    bool Paused() const;
    int64_t Frequency() const { return clockFrequency_; }
    const Clock& Source() const { return clock_; }

    // Ticks to units of a time base {num, den}, rounded to nearest.
    int64_t TicksToUnits(int64_t ticks, int num, int den) const;

  private:
    static constexpr uint8_t kStarted = 1;
    static constexpr uint8_t kStopped = 2;

    const Clock& clock_;
    const int64_t clockFrequency_;
    std::atomic<uint8_t> state_{0};
    std::atomic<int64_t> clockStart_{0};
    std::atomic<int64_t> stopTime_{0};

    // Guards the pause bookkeeping below. Readers hold it for a few instructions.
    mutable SharedSpinLock clockLock_;
    bool paused_ = false;
    int64_t pausedTotal_ = 0;
    int64_t pauseStart_ = 0;
};

}  // namespace orvane
