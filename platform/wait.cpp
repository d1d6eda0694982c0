#include "platform/wait.h"

#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace orvane {

namespace {

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

timespec ToTimespec(int64_t ns) {
    if (ns < 0)
        ns = 0;
    return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

}  // namespace

WaitHandle::~WaitHandle() {
    close(fd_);
}

bool WaitHandle::TryTake() {
    if (!consumes_) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }
    uint64_t value = 0;
    // Non-blocking read: a plain eventfd resets to 0 (auto-reset), a semaphore eventfd
    // loses one count. EAGAIN means another waiter took the signal first.
    return read(fd_, &value, sizeof value) == sizeof value;
}

void WaitHandle::Post(uint64_t count) {
    // Writing cannot block for our counts: the counter holds up to 2^64 - 2.
    ssize_t written;
    do {
        written = write(fd_, &count, sizeof count);
    } while (written < 0 && errno == EINTR);
}

std::unique_ptr<Event> Event::Create(Reset reset, bool initiallySet) {
    int fd = eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Event>(new Event(fd, reset == Reset::Auto));
}

void Event::Clear() {
    uint64_t value = 0;
    while (read(Fd(), &value, sizeof value) == sizeof value) {
    }
}

std::unique_ptr<Semaphore> Semaphore::Create(uint32_t initialCount) {
    int fd = eventfd(initialCount, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Semaphore>(new Semaphore(fd));
}

int WaitAny(std::span<WaitHandle* const> handles, int64_t timeout100ns) {
    std::vector<pollfd> fds(handles.size());
    for (size_t i = 0; i < handles.size(); ++i)
        fds[i] = pollfd{handles[i]->Fd(), POLLIN, 0};

    const bool infinite = timeout100ns < 0;
    const int64_t deadline = infinite ? 0 : MonotonicNs() + timeout100ns * 100;
    for (;;) {
        // Take a signal that is already pending without entering the kernel's wait.
        for (size_t i = 0; i < handles.size(); ++i) {
            if (handles[i]->TryTake())
                return int(i);
        }
        int64_t remaining = infinite ? 0 : deadline - MonotonicNs();
        if (!infinite && remaining <= 0)
            return kWaitTimeout;
        timespec ts = ToTimespec(remaining);
        int n = ppoll(fds.data(), fds.size(), infinite ? nullptr : &ts, nullptr);
        if (n < 0 && errno != EINTR)
            return kWaitFailed;
        // A readable descriptor is taken by the loop's first step; another waiter may
        // have won it, in which case we simply wait for the rest of the time.
    }
}

bool WaitOne(WaitHandle& handle, int64_t timeout100ns) {
    WaitHandle* one[] = {&handle};
    return WaitAny(one, timeout100ns) == 0;
}

void YieldProcessor() {
    sched_yield();
}

void SleepMs(int64_t milliseconds) {
    timespec ts = ToTimespec(milliseconds * 1'000'000);
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

}  // namespace orvane
