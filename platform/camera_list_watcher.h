// CameraListWatcher: tells its owner, on the Qt event loop, that the camera list may have
// changed: a video node appeared in the device folder, went, or had its rights changed (udev
// sets them just after the node appears, and only then can the node be opened), or the file
// that unplugs synthetic cameras changed. A burst of changes is told once, a short while
// after its first change, so that the list is read when the burst is over.
//
// It says nothing about which camera: the owner reads the list again (ListCameraDevices).
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace orvane {

class CameraListWatcher {
  public:
    // How long after a change the owner hears of it.
    static constexpr int kSettleMs = 150;

    explicit CameraListWatcher(std::function<void()> changed);
    CameraListWatcher(const CameraListWatcher&) = delete;
    CameraListWatcher& operator=(const CameraListWatcher&) = delete;
    ~CameraListWatcher();

    // Watches the video nodes of `deviceFolder` ("/dev") and, unless `unplugFile` is empty,
    // that file (through its folder, so that its creation and removal count too). False,
    // with `error` saying why, when the device folder cannot be watched; a folder of the
    // unplug file that cannot be watched is only left out.
    bool Start(const std::string& deviceFolder, const std::string& unplugFile,
               std::string* error = nullptr);
    // "/dev" and the unplug file the environment names (ORVANE_SYNTHETIC_CAMERA_UNPLUGGED).
    bool StartForMachine(std::string* error = nullptr);

  private:
    void Stop();
    void ReadChanges();

    std::function<void()> changed_;
    int fd_ = -1;
    int deviceWatch_ = -1;
    int fileWatch_ = -1;
    std::string fileName_;  // the unplug file's name within its folder
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
};

}  // namespace orvane
