/*
 * Runs one function on a thread and signals a manual-reset event once it has returned, so that
 * callers can wait with a time-out before joining.
 */
#include "platform/worker_thread.h"

#include "platform/signal_stack.h"

#include <system_error>

namespace orvane {

WorkerThread::~WorkerThread() {
    Join();
}

bool WorkerThread::Start(std::function<void()> body) {
    if (thread_.joinable())
        return false;
    finished_ = Event::Create(Event::Reset::Manual);
    if (!finished_)
        return false;
    try {
        // The raw event pointer stays valid: Start replaces the event only when no thread is
        // joinable, and the destructor joins first.
        thread_ = std::thread([body = std::move(body), finished = finished_.get()] {
            // A stack overflow on this thread still reaches the fatal-signal handler.
            UseAlternateSignalStack();
            body();
            finished->Set();
        });
    } catch (const std::system_error&) {
        finished_.reset();
        return false;
    }
    return true;
}

bool WorkerThread::WaitFinished(int64_t timeout100ns) {
    if (!thread_.joinable())
        return true;
    return WaitOne(*finished_, timeout100ns);
}

void WorkerThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

}  // namespace orvane
