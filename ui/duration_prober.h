// DurationProber: reads recordings' durations with libavformat on a thread of its own, so
// that thousands of files, or a slow disk, never hold up the window.
//
// Threads: Request and Forget run on the owner's thread; the prober's thread takes paths
// from the queue (under the lock), opens each file without the lock, and calls `done` with
// copies of the path and the result. The destructor wakes the thread and joins it, so no
// call of `done` runs after it.
#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace orvane {

// The duration a player reads from the file's header, in microseconds; -1 when the file
// cannot be opened or does not say.
int64_t ProbeDurationUs(const QString& path);

class DurationProber {
  public:
    // Runs on the prober's thread.
    using Done = std::function<void(QString path, int64_t durationUs)>;

    explicit DurationProber(Done done);
    DurationProber(const DurationProber&) = delete;
    DurationProber& operator=(const DurationProber&) = delete;
    ~DurationProber();

    // Queued behind the earlier requests; a path already waiting is not queued twice.
    void Request(const QString& path);
    // Drops every waiting request (another folder is shown).
    void Forget();

  private:
    void Run();

    Done done_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<QString> queue_;
    std::set<QString> queued_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvane
