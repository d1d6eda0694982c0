// Kernel-style wait objects for the engine's threads: auto- and manual-reset events and
// counting semaphores on eventfd, waited on one at a time or several at once with ppoll.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace orvane {

// Time-outs are relative and counted in 100-ns units, the unit the engine's pacing
// arithmetic works in. kInfinite waits without a limit.
inline constexpr int64_t kInfinite = -1;

// WaitAny's results besides the index of the signalled object.
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;

class WaitHandle {
  public:
    WaitHandle(const WaitHandle&) = delete;
    WaitHandle& operator=(const WaitHandle&) = delete;
    virtual ~WaitHandle();

    int Fd() const { return fd_; }

    // Takes the signal if one is pending: an auto-reset event is reset, a semaphore loses
    // one count, a manual-reset event is left as it is. False when nothing was pending.
    bool TryTake();

  protected:
    WaitHandle(int fd, bool consumes) : fd_(fd), consumes_(consumes) {}
    void Post(uint64_t count);

  private:
    int fd_;
    bool consumes_;
};

class Event final : public WaitHandle {
  public:
    enum class Reset { Auto, Manual };

    // Null when the kernel refuses another descriptor.
    static std::unique_ptr<Event> Create(Reset reset = Reset::Auto, bool initiallySet = false);

    void Set() { Post(1); }
    // Only meaningful for a manual-reset event; an auto-reset event resets when taken.
    void Clear();

  private:
    Event(int fd, bool consumes) : WaitHandle(fd, consumes) {}
};

class Semaphore final : public WaitHandle {
  public:
    static std::unique_ptr<Semaphore> Create(uint32_t initialCount = 0);

    void Release(uint32_t count) {
        if (count > 0)
            Post(count);
    }

  private:
    explicit Semaphore(int fd) : WaitHandle(fd, true) {}
};

// Waits until one of the handles is signalled and takes that signal. Returns the index of
// the first signalled handle in list order, kWaitTimeout or kWaitFailed.
int WaitAny(std::span<WaitHandle* const> handles, int64_t timeout100ns);

// True when the handle was signalled (and its signal taken), false on time-out or error.
bool WaitOne(WaitHandle& handle, int64_t timeout100ns);

// Gives the processor to another ready thread (the engine's back-off step).
void YieldProcessor();

// Sleeps for the given number of milliseconds.
void SleepMs(int64_t milliseconds);

}  // namespace orvane
