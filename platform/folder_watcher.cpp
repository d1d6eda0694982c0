/*
 * Follows one folder with inotify on a worker thread and hands on batches of changes. Start opens
 * the descriptor, adds the watch and starts Run, which sleeps in poll until there are records or
 * Stop sets the event. ParseInotifyRecords turns each buffer into changes, and a batch that comes
 * out empty is not delivered. Stop ends the thread before it releases what the thread uses.
 */
#include "platform/folder_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace orvane {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE |
                           IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::optional<FolderChange::Kind> KindOf(uint32_t mask) {
    using Kind = FolderChange::Kind;
    // Tested first, because these records concern the folder as a whole and must not be dropped by
    // the tests for subfolders or empty names.
    if (mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
        return Kind::Rescan;
    if (mask & IN_ISDIR)
        return std::nullopt;
    if (mask & IN_CREATE)
        return Kind::Created;
    if (mask & IN_MOVED_TO)
        return Kind::MovedIn;
    if (mask & IN_MODIFY)
        return Kind::Modified;
    if (mask & IN_CLOSE_WRITE)
        return Kind::Closed;
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        return Kind::Removed;
    return std::nullopt;
}

}  // namespace

// Works on plain bytes, without a descriptor. Only neighbouring writes are merged: writes to a, a,
// b, a give a, b, a.
std::vector<FolderChange> ParseInotifyRecords(const char* data, size_t size) {
    std::vector<FolderChange> changes;
    size_t at = 0;
    while (at + sizeof(inotify_event) <= size) {
        inotify_event record;
        std::memcpy(&record, data + at, sizeof record);
        const size_t next = at + sizeof(inotify_event) + record.len;
        // A record whose name would run past the end of the data is not read, and parsing stops
        // there.
        if (next > size)
            break;
        const char* nameStart = data + at + sizeof(inotify_event);
        // The name is padded with NULs up to `len`.
        const std::string name(nameStart, strnlen(nameStart, record.len));
        at = next;
        const std::optional<FolderChange::Kind> kind = KindOf(record.mask);
        if (!kind)
            continue;
        if (*kind == FolderChange::Kind::Rescan) {
            changes.push_back({*kind, {}});
            continue;
        }
        if (name.empty())
            continue;
        // A file being recorded is written four times a second: once per batch is enough.
        if (*kind == FolderChange::Kind::Modified && !changes.empty() &&
            changes.back() == FolderChange{*kind, name})
            continue;
        changes.push_back({*kind, name});
    }
    return changes;
}

bool FolderWatcher::Start(const std::string& folder, Deliver deliver, std::string* error) {
    Stop();
    // Takes the text of errno before close, which may change it, and leaves no descriptor open.
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return false;
    };
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0)
        return fail("inotify_init1");
    if (inotify_add_watch(fd_, folder.c_str(), kMask) < 0)
        return fail(folder.c_str());
    stop_ = Event::Create();
    if (stop_ == nullptr)
        return fail("eventfd");
    folder_ = folder;
    deliver_ = std::move(deliver);
    stopping_ = false;
    thread_ = std::make_unique<WorkerThread>();
    if (!thread_->Start([this] { Run(); })) {
        // Dropped so that Watching, which tests this pointer, stays false after a failed start.
        thread_.reset();
        return fail("thread");
    }
    return true;
}

void FolderWatcher::Stop() {
    if (thread_ != nullptr) {
        // The flag is set before the event, so the woken thread sees it. The descriptor, event and
        // callback are released only after the join, because Run uses them until it returns.
        stopping_ = true;
        stop_->Set();
        thread_->Join();
        thread_.reset();
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    stop_.reset();
    deliver_ = nullptr;
    folder_.clear();
}

void FolderWatcher::Run() {
    // Room for many records at once; aligned as inotify_event wants.
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stopping_) {
        // There is no timeout, so the stop event is what wakes an idle thread.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_->Fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (stopping_ || (fds[1].revents & POLLIN))
            return;
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        // A read that finds nothing goes back to poll instead of ending the thread.
        if (got <= 0)
            continue;
        std::vector<FolderChange> changes = ParseInotifyRecords(buffer, size_t(got));
        if (!changes.empty())
            deliver_(std::move(changes));
    }
}

}  // namespace orvane
