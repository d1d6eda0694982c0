// CMainWnd: the program's main window, 960 x 593 with a 50-pixel caption strip, built from
// MainWnd.xml. Owns the settings, the device lists found at start-up (the cameras read again
// whenever the system's list changes), the server services and the control tree; runs the
// action of a global hot key, whichever way the desktop delivered it; closes to "hide" or "exit"
// as the settings page says. Reachable process-wide while it exists.
#pragma once

#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/control_create.h"
#include "platform/pulse_audio.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/window_wnd.h"
#include "ui/recording_devices.h"
#include "ui/setting_area.h"

namespace orvane {

class CameraListWatcher;
class CLeftTabBar;
class CRecordArea;
class CSettingArea;
class CTitleBar;
class CTrayIcon;
class DesktopNotifier;
class GlobalHotKeys;
class IniFile;
class WorkerThread;
class ServerServices;
class SoundDeviceWatch;

class CMainWnd : public CWindowWnd, public INotifyUI {
  public:
    // Hot-key ids.
    static constexpr uint32_t kHotKeyStartStop = settings::kHotKeyStartStop;
    static constexpr uint32_t kHotKeyPauseContinue = settings::kHotKeyPauseContinue;
    static constexpr uint32_t kHotKeySelectRegion = settings::kHotKeySelectRegion;
    static constexpr uint32_t kHotKeyShowHide = settings::kHotKeyShowHide;

    struct Options {
        // Start the server services (the program does; tests of the window need not).
        bool startServer = true;
        // Settings file; empty: the user's.
        std::string settingsFile;
        // The devices to list instead of the machine's (tests that need a given set).
        std::optional<RecordingDevices> devices;
        // Asks for the recordings folder in place of the folder dialog (tests).
        std::function<QString(const QString& current)> chooseFolder;
    };

    // Starts the server services; a failed network start is shown as a message box.
    CMainWnd();
    explicit CMainWnd(const Options& options);
    ~CMainWnd() override;
    static CMainWnd* Instance() { return instance_; }

    // Builds the window: devices, settings, the control tree and its initialisation. False
    // when the settings cannot be opened, the skin cannot be built or a page fails; `why`
    // then says which, for the user.
    bool Create(std::string* why = nullptr);

    SettingsStore& Settings() { return store_; }
    QSize ScreenSize() const { return screenSize_; }
    const std::vector<AudioEndpoint>& Speakers() const { return devices_.speakers; }
    const std::vector<AudioEndpoint>& Microphones() const { return devices_.microphones; }
    const std::vector<CameraDeviceInfo>& Cameras() const { return devices_.cameras; }

    // Global hot keys, as the settings page registers them. `value`: virtual-key code in bits
    // 24-31, modifiers in bits 0-2. False when the key cannot be had (another program holds
    // it, or it is not offered).
    bool RegisterHotKey(uint32_t id, uint32_t value);
    void UnregisterHotKey(uint32_t id);
    bool IsHotKeyRegistered(uint32_t id) const;
    // The program's hot keys, from Create on.
    GlobalHotKeys* HotKeys() const { return hotKeys_.get(); }
    // Runs the action of a pressed hot key, as far as the window's state allows it: nothing
    // while a recording starts, no pause while none runs.
    void OnHotKey(uint32_t id);

    // Shows the main window in front, as the show hot key does; nothing while a recording
    // keeps it hidden and disabled. False when it stayed as it was.
    bool BringForward();
    // With the setting to record at launch: starts a recording in the last used mode, as the
    // start button would (countdown, floating bar, the window hidden until the stop). True
    // when that recording is under way; false when the setting is off or the start failed.
    bool StartRecordingAtLaunch();
    // Ends the program as closing the window with the "exit" behaviour does: the event loop
    // ends, and the window's end finishes a running recording first. `how` is for the log.
    void Quit(const char* how);
    // The tray icon, from Create on; for tests.
    CTrayIcon* Tray() const { return tray_.get(); }

    // The screen's size changed: keep it and tell a running recording.
    void OnDisplayChange(const QSize& size);

    void Notify(TNotifyUI& msg) override;
    HitTest HitTestAt(const QPoint& point) const override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ReadDevices();
    // The panels' sound rows follow the sound server's devices from now on.
    void FollowSoundDevices();
    // Follows the system's cameras, unless the options gave the devices.
    void WatchCameras();
    void OnCameraListChanged();
    void StartHotKeys();
    SettingAreaHost SettingsHost();

    inline static CMainWnd* instance_ = nullptr;
    Options options_;
    std::unique_ptr<IniFile> ini_;
    std::unique_ptr<ServerServices> server_;
    std::unique_ptr<DesktopNotifier> notifier_;
    // Finishes recordings a crash interrupted, off the UI thread; joined when the window goes.
    std::unique_ptr<WorkerThread> recovery_;
    SettingsStore store_;
    CControlCreate factory_{store_};
    QSize screenSize_;
    RecordingDevices devices_;
    std::unique_ptr<SoundDeviceWatch> soundWatch_;
    std::unique_ptr<CameraListWatcher> cameraWatcher_;
    CTitleBar* titleBar_ = nullptr;
    CLeftTabBar* leftTabBar_ = nullptr;
    CRecordArea* recordArea_ = nullptr;
    CSettingArea* settingArea_ = nullptr;
    std::unique_ptr<GlobalHotKeys> hotKeys_;
    std::unique_ptr<CTrayIcon> tray_;
};

}  // namespace orvane
