// A joinable thread that can also be waited on with a time-out, as the stop sequence needs
// ("wake it, wait 100 ms, wake it again" until it has ended).
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/wait.h"

namespace orvane {

class WorkerThread {
  public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Joins a thread that is still running: no thread outlives its owner.
    ~WorkerThread();

    // False when the thread (or its end-of-thread event) cannot be created.
    bool Start(std::function<void()> body);
    bool Started() const { return thread_.joinable(); }

    // True once the body has returned; false on time-out.
    bool WaitFinished(int64_t timeout100ns);
    void Join();

  private:
    std::unique_ptr<Event> finished_;
    std::thread thread_;
};

}  // namespace orvane
