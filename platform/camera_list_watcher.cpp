/*
 * Watches the device folder, and the folder of the unplug file, through one inotify descriptor
 * served by the Qt event loop. Start sets up the watches and a notifier; the notifier calls
 * ReadChanges, which empties the descriptor and picks out the records that matter; a single-shot
 * timer then calls the owner. Stop undoes all of this and also serves as the first step of Start
 * and the clean-up of a failed one.
 */
#include "platform/camera_list_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/synthetic_camera_config.h"
#include "platform/v4l2_records.h"

namespace orvane {

namespace {

// A node made, removed or renamed, and udev's change of its owner and rights.
constexpr uint32_t kDeviceMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
// Every way a test rewrites the unplug file: in place, by a rename over it, or by removal.
constexpr uint32_t kFileMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

CameraListWatcher::CameraListWatcher(std::function<void()> changed)
    : changed_(std::move(changed)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    QObject::connect(&settle_, &QTimer::timeout, [this] { changed_(); });
}

CameraListWatcher::~CameraListWatcher() {
    Stop();
}

bool CameraListWatcher::Start(const std::string& deviceFolder, const std::string& unplugFile,
                              std::string* error) {
    Stop();
    // Non-blocking, because ReadChanges reads until nothing is left and would otherwise hang the
    // event loop.
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0)
        deviceWatch_ = inotify_add_watch(fd_, deviceFolder.c_str(), kDeviceMask);
    if (fd_ < 0 || deviceWatch_ < 0) {
        if (error)
            *error = deviceFolder + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    if (!unplugFile.empty()) {
        const std::filesystem::path file(unplugFile);
        // A bare file name has no parent path and means the current folder. IN_MASK_ADD matters
        // when both folders are one: a plain second add would replace the device mask.
        const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
        // The same folder as the devices' gives the same watch: its mask is widened.
        fileWatch_ = inotify_add_watch(fd_, folder.c_str(), kFileMask | IN_MASK_ADD);
        fileName_ = file.filename().string();
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadChanges(); });
    return true;
}

bool CameraListWatcher::StartForMachine(std::string* error) {
    const char* unplugFile = std::getenv(kSyntheticCameraUnpluggedVariable);
    return Start("/dev", unplugFile != nullptr ? unplugFile : "", error);
}

void CameraListWatcher::Stop() {
    // The notifier goes before the descriptor is closed, so that it never watches a closed or
    // reused number.
    notifier_.reset();
    settle_.stop();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    deviceWatch_ = fileWatch_ = -1;
    fileName_.clear();
}

void CameraListWatcher::ReadChanges() {
    alignas(inotify_event) char buffer[16 * 1024];
    bool relevant = false;
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            inotify_event record;
            std::memcpy(&record, buffer + at, sizeof record);
            const char* nameStart = buffer + at + sizeof(inotify_event);
            const std::string name(nameStart, strnlen(nameStart, record.len));
            // Advanced before the tests, so that the `continue` below still moves on to the next
            // record.
            at += ssize_t(sizeof(inotify_event) + record.len);
            // Lost records, or a watched folder gone: anything may have changed.
            if (record.mask & (IN_Q_OVERFLOW | IN_IGNORED)) {
                relevant = true;
                continue;
            }
            // Two separate tests, since both watches may have the same number when the folders
            // coincide.
            if (record.wd == deviceWatch_ && IsVideoNodeName(name))
                relevant = true;
            if (record.wd == fileWatch_ && name == fileName_)
                relevant = true;
        }
    }
    // A running timer is not restarted, so a steady stream of changes cannot put the call off:
    // changes at 0 and 100 ms are told at 150 ms.
    if (relevant && !settle_.isActive())
        settle_.start();
}

}  // namespace orvane
