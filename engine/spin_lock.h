// One-word spin locks for the engine's short critical sections (a few pointer moves).
// Every probe yields the processor, so a waiter costs nothing while a holder is descheduled.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wait.h"

namespace orvane {

namespace spin_detail {

// Waits until `ready()` holds: eight probes with a yield before each, then a longer yield
// (a whole scheduler round on Linux as on every other system we know) and one more probe.
template <typename Ready>
inline void BackOff(Ready ready) {
    for (;;) {
        for (int i = 0; i < 8; ++i) {
            YieldProcessor();
            if (ready())
                return;
        }
        YieldProcessor();
        if (ready())
            return;
    }
}

}  // namespace spin_detail

class SpinLock {
  public:
    void Lock() {
        while (word_.exchange(1, std::memory_order_acquire) != 0) {
            spin_detail::BackOff([this] { return word_.load(std::memory_order_relaxed) == 0; });
        }
    }
    void Unlock() { word_.store(0, std::memory_order_release); }

    // For std::lock_guard / std::scoped_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

  private:
    std::atomic<uint32_t> word_{0};
};

// Reader/writer spin lock. Bit 31: a writer holds or is acquiring the lock; bits 0-30: the
// readers inside. A writer that has set bit 31 keeps new readers out while it waits for the
// readers already inside to leave.
class SharedSpinLock {
  public:
    void LockShared() {
        for (;;) {
            if (word_.fetch_add(1, std::memory_order_acquire) + 1 <= kReaderLimit)
                return;
            word_.fetch_sub(1, std::memory_order_relaxed);
            spin_detail::BackOff(
                [this] { return word_.load(std::memory_order_relaxed) < kReaderLimit; });
        }
    }
    void UnlockShared() { word_.fetch_sub(1, std::memory_order_release); }

    void LockExclusive() {
        while (word_.fetch_or(kWriter, std::memory_order_acquire) & kWriter) {
            spin_detail::BackOff(
                [this] { return (word_.load(std::memory_order_relaxed) & kWriter) == 0; });
        }
        if (word_.load(std::memory_order_acquire) != kWriter) {
            spin_detail::BackOff(
                [this] { return word_.load(std::memory_order_acquire) == kWriter; });
        }
    }
    void UnlockExclusive() { word_.fetch_and(~kWriter, std::memory_order_release); }

  private:
    static constexpr uint32_t kWriter = 0x80000000u;
    // Any count above this can only come from a writer's bit.
    static constexpr uint32_t kReaderLimit = 0x60000000u;
    std::atomic<uint32_t> word_{0};
};

// Scoped holders.
class SharedLockGuard {
  public:
    explicit SharedLockGuard(SharedSpinLock& lock) : lock_(lock) { lock_.LockShared(); }
    ~SharedLockGuard() { lock_.UnlockShared(); }
    SharedLockGuard(const SharedLockGuard&) = delete;
    SharedLockGuard& operator=(const SharedLockGuard&) = delete;

  private:
    SharedSpinLock& lock_;
};

class ExclusiveLockGuard {
  public:
    explicit ExclusiveLockGuard(SharedSpinLock& lock) : lock_(lock) { lock_.LockExclusive(); }
    ~ExclusiveLockGuard() { lock_.UnlockExclusive(); }
    ExclusiveLockGuard(const ExclusiveLockGuard&) = delete;
    ExclusiveLockGuard& operator=(const ExclusiveLockGuard&) = delete;

  private:
    SharedSpinLock& lock_;
};

}  // namespace orvane
