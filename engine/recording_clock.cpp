/*
 * Derives recording time as the counter minus the start and the finished pauses. The pause fields
 * change under the exclusive lock and are read under the shared one. Start and stop times are
 * stored before their flag is set with release order, so a thread that sees the flag sees the
 * time.
 */
#include "engine/recording_clock.h"

namespace orvane {

void RecordingClock::Begin() {
    clockStart_.store(clock_.Now(), std::memory_order_relaxed);
    state_.fetch_or(kStarted, std::memory_order_release);
}

void RecordingClock::Pause() {
    ExclusiveLockGuard guard(clockLock_);
    if (!paused_) {
        pauseStart_ = clock_.Now();
        paused_ = true;
    }
}

void RecordingClock::Resume() {
    ExclusiveLockGuard guard(clockLock_);
    if (paused_) {
        pausedTotal_ += clock_.Now() - pauseStart_;
        paused_ = false;
    }
}

void RecordingClock::MarkStopped() {
    if (Stopped())
        return;
    // Folds an open pause into pausedTotal_, so StopTicks needs no paused case.
    Resume();
    stopTime_.store(clock_.Now(), std::memory_order_relaxed);
    state_.fetch_or(kStopped, std::memory_order_release);
}

int64_t RecordingClock::ElapsedTicks() const {
    clockLock_.LockShared();
    const int64_t base = clockStart_.load(std::memory_order_relaxed) + pausedTotal_;
    if (paused_) {
        // The open pause is not in pausedTotal_ yet: started at 100 and paused at 150, this stays
        // 50.
        const int64_t t = pauseStart_ - base;
        clockLock_.UnlockShared();
        return t;
    }
    clockLock_.UnlockShared();
    return clock_.Now() - base;
}

int64_t RecordingClock::StopTicks() const {
    SharedLockGuard guard(clockLock_);
    return stopTime_.load(std::memory_order_relaxed) - clockStart_.load(std::memory_order_relaxed) -
           pausedTotal_;
}

bool RecordingClock::Paused() const {
    SharedLockGuard guard(clockLock_);
    return paused_;
}

int64_t RecordingClock::TicksToUnits(int64_t ticks, int num, int den) const {
    // ticks * den / (num * frequency), rounded to nearest, without overflowing for
    // recordings of any realistic length (ticks < 2^63 / den would be too tight at 1 GHz).
    const __int128 numerator = __int128(ticks) * den;
    const __int128 denominator = __int128(num) * clockFrequency_;
    // Division truncates toward zero, so half is added to the magnitude: 1500 ticks at 1 MHz in
    // {1, 1000} give 2, and -1500 give -2.
    const __int128 half = denominator / 2;
    return int64_t(numerator >= 0 ? (numerator + half) / denominator
                                  : -((-numerator + half) / denominator));
}

}  // namespace orvane
