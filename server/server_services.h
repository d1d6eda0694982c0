// The server services of one recorder process, owned by the main window: at construction a
// start-up report, the version query and the updater refresh on a worker thread; after each
// recording a report of its length. Nothing starts and nothing is sent unless a base URL is
// configured in OrvaneRecorder.ini (section "server", key "baseurl"; see server/README.md).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/worker_thread.h"
#include "server/ini_values.h"
#include "server/server_settings.h"
#include "server/update_step.h"

namespace orvane {

class ServerServices {
  public:
    enum class State {
        kDisabled,           // no base URL configured: nothing read, written or sent
        kNetworkInitFailed,  // the network library did not start: show kNetworkInitFailedText
        kNoIdentity,         // no MAC and no SMBIOS string: nothing sent
        kRunning,            // the start-up worker was started
        kThreadFailed,       // the start-up worker could not be started
    };

    // The message box the main window shows for kNetworkInitFailed (error icon, no owner).
    static constexpr char kNetworkInitFailedText[] = "初始化网络失败";
    static constexpr char kNetworkInitFailedCaption[] = "Quorlin++";

    struct Options {
        // The executable's folder: the updater lives beside the executable.
        std::string executableFolder;
        // Where sysfs is mounted, for the machine's identity.
        std::string sysRoot = "/sys";
        // Asked before libcurl's global initialisation; false takes the failure path (tests
        // use it, as libcurl itself hardly ever fails). Null: the network is available.
        bool (*networkAvailable)() = nullptr;
    };

    // Runs the whole start: reads and writes the INI values through `ini` (only during the
    // constructor), makes or checks the machine token and starts the worker.
    ServerServices(IniValues& ini, Options options);
    ServerServices(const ServerServices&) = delete;
    ServerServices& operator=(const ServerServices&) = delete;
    // Cancels transfers still running (they end within about a second) and joins every thread.
    ~ServerServices();

    State GetState() const { return state_; }
    bool NetworkInitFailed() const { return state_ == State::kNetworkInitFailed; }
    const ServerSettings& Settings() const { return settings_; }
    const std::string& UpdaterPath() const { return updaterPath_; }

    // Reports a finished recording's length on a thread of its own; a no-op unless running.
    // Callable from any thread.
    void ReportRecordingLength(int seconds);

    // For tests and shutdown: true once the start-up worker has ended (or never started).
    bool WaitStartupFinished(int timeoutMs);
    // How the start-up worker's update step ended; kNotRun until it has.
    UpdateOutcome StartupOutcome() const { return outcome_.load(std::memory_order_acquire); }

  private:
    void RunStartup();
    std::string ReportRequest(int detail) const;

    State state_ = State::kDisabled;
    bool networkStarted_ = false;
    bool tokenMasked_ = false;
    std::string updaterPath_;
    ServerSettings settings_;
    std::atomic<bool> stopping_{false};
    std::atomic<UpdateOutcome> outcome_{UpdateOutcome::kNotRun};

    std::mutex reportsLock_;
    std::vector<std::unique_ptr<WorkerThread>> reports_;
    WorkerThread startup_;
};

}  // namespace orvane
