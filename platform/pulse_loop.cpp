#include "platform/pulse_loop.h"

#include <poll.h>
#include <pthread.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <system_error>

#include "platform/clock.h"

namespace orvane {

namespace {

int64_t NowMs() {
    return SystemClock().Now() / (SystemClock().Frequency() / 1000);
}

}  // namespace

std::unique_ptr<PulseLoop> PulseLoop::Start(int pauseMs) {
    std::unique_ptr<PulseLoop> l(new PulseLoop);
    l->pauseMs_ = std::max(0, pauseMs);
    l->hurry_ = Event::Create(Event::Reset::Auto);
    l->loop_ = pa_mainloop_new();
    if (!l->hurry_ || !l->loop_)
        return nullptr;
    pa_mainloop_set_poll_func(l->loop_, &PulseLoop::Poll, l.get());
    try {
        l->thread_ = std::thread([self = l.get()] { self->Run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return l;
}

PulseLoop::~PulseLoop() {
    Stop();
    if (loop_)
        pa_mainloop_free(loop_);
}

void PulseLoop::Stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard hold(lock_);
        pa_mainloop_quit(loop_, 0);
    }
    hurry_->Set();  // out of a pause at once
    thread_.join();
}

pa_mainloop_api* PulseLoop::Api() const {
    return pa_mainloop_get_api(loop_);
}

void PulseLoop::Wait() {
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    hurry_->Set();
    answered_.wait(lock_);
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
}

void PulseLoop::Run() {
    pthread_setname_np(pthread_self(), "pulse-events");
    std::lock_guard hold(lock_);
    int result = 0;
    while (pa_mainloop_iterate(loop_, 1, &result) >= 0) {
    }
}

// The loop's poll, with the lock released around it as the threaded main loop does. Before
// polling it pauses until `pauseMs_` has passed since the last wake-up, unless a thread waits
// for an answer or a timer of the loop falls due first.
int PulseLoop::Poll(pollfd* fds, unsigned long count, int timeoutMs, void* data) {
    auto* self = static_cast<PulseLoop*>(data);
    self->lock_.unlock();
    int pause = int(self->lastWakeMs_ + self->pauseMs_ - NowMs());
    if (timeoutMs >= 0)
        pause = std::min(pause, timeoutMs);
    if (pause > 0 && self->waiting_.load(std::memory_order_acquire) == 0) {
        const int64_t before = NowMs();
        WaitOne(*self->hurry_, int64_t(pause) * 10'000);
        if (timeoutMs >= 0)
            timeoutMs = int(std::max<int64_t>(0, timeoutMs - (NowMs() - before)));
    }
    const int ready = poll(fds, count, timeoutMs);
    self->lastWakeMs_ = NowMs();
    self->lock_.lock();
    return ready;
}

}  // namespace orvane
