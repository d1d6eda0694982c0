// FolderWatcher: follows the files of one folder (not its subfolders) with inotify on a
// thread of its own and hands every batch of changes to a callback, as a vector of its own.
//
// Threads: Start and Stop run on the owner's thread; the watcher thread only waits on the
// inotify descriptor and its stop event, reads records into its buffer and calls `deliver`
// with a fresh vector of copies (never the buffer). Stop wakes the thread and joins it, so no
// call of `deliver` runs after Stop has returned.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wait.h"
#include "platform/worker_thread.h"

namespace orvane {

struct FolderChange {
    enum class Kind {
        Created,   // a new file: it is probably being written
        MovedIn,   // renamed into the folder or over a name in it: complete
        Modified,  // written to
        Closed,    // a writer closed it
        Removed,   // deleted or renamed away
        Rescan,    // records were lost, or the folder itself went: look at it again
    };
    Kind kind;
    std::string name;  // the file name within the folder; empty for Rescan

    friend bool operator==(const FolderChange&, const FolderChange&) = default;
};

class FolderWatcher {
  public:
    // Runs on the watcher thread.
    using Deliver = std::function<void(std::vector<FolderChange> changes)>;

    FolderWatcher() = default;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher() { Stop(); }

    // False (and `error` says why) when the folder cannot be watched. A watcher that runs
    // is stopped first.
    bool Start(const std::string& folder, Deliver deliver, std::string* error = nullptr);
    void Stop();
    bool Watching() const { return thread_ != nullptr; }
    const std::string& Folder() const { return folder_; }

  private:
    void Run();

    std::string folder_;
    Deliver deliver_;
    int fd_ = -1;
    std::unique_ptr<Event> stop_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<WorkerThread> thread_;
};

// The changes of a buffer of inotify records, in order; consecutive writes to one file are
// given once. Records without a name (the folder's own) other than its removal are skipped.
std::vector<FolderChange> ParseInotifyRecords(const char* data, size_t size);

}  // namespace orvane
