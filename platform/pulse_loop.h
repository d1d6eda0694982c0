// The sound server's event loop on a thread of its own. It is run the way libpulse's threaded
// main loop runs it (one recursive lock for every call into the connection, a wait for the
// server's answers), with one difference: it lets the server's pieces of sound gather between
// its wake-ups. A server hands a record stream its sound in the pieces its device renders,
// often 5 ms each; waking for every piece (a poll, a read, a release sent back, lock traffic)
// cost a recording of two devices more than encoding their sound. While a thread waits for an
// answer the loop does not pause, so connecting and asking are as quick as without it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wait.h"

struct pa_mainloop;
struct pa_mainloop_api;
struct pollfd;

namespace orvane {

class PulseLoop {
  public:
    // Null when the loop or its thread cannot be made. `pauseMs`: the least time between two
    // wake-ups while nobody waits for an answer (0: wake for everything at once).
    static std::unique_ptr<PulseLoop> Start(int pauseMs);
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    pa_mainloop_api* Api() const;
    // Ends the thread, after which the loop's connections can be taken down from the caller.
    void Stop();

    // Calls into the connection and its streams hold the lock; the loop's own callbacks run
    // with it held. Recursive.
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // From a callback: wakes every thread in Wait().
    void Signal() { answered_.notify_all(); }
    // With the lock held once, from any thread but the loop's: releases it until Signal().
    void Wait();

  private:
    PulseLoop() = default;
    static int Poll(pollfd* fds, unsigned long count, int timeoutMs, void* self);
    void Run();

    pa_mainloop* loop_ = nullptr;
    int pauseMs_ = 0;
    std::recursive_mutex lock_;
    std::condition_variable_any answered_;
    std::atomic<int> waiting_{0};
    std::unique_ptr<Event> hurry_;  // set when a thread starts waiting for an answer
    int64_t lastWakeMs_ = 0;        // loop thread only
    std::thread thread_;
};

}  // namespace orvane
