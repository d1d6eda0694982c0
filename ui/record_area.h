// CRecordArea: the right-hand page of the main window with the three mode panels, the
// region controls, the pause/continue and start/stop buttons and the files list, and the
// owner of the recording state machine: idle, starting (countdown and preparation, still
// idle but with the main window disabled), recording, paused. Created by the control
// factory; reachable process-wide while it exists.
//
// Threads: everything here runs on the UI thread except the body of the recording thread,
// one per start, which prepares the job, waits for the go signal, starts the job, waits for
// the stop signal and destroys the job (finishing the file). The next recording thread
// joins the previous one before it prepares anything; the destructor joins the last one.
// The two threads share only the run's go and stop events and the job pointer, which the
// UI thread touches only under jobLock_ (the recording thread takes it out under the same
// lock before destroying it). The recording thread never touches a widget: what it has to
// say reaches the UI thread as queued calls, so a UI thread that is joining it never waits
// on it.
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/spin_lock.h"
#include "platform/screen_monitor.h"
#include "toolkit/notify.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/float_wnd_host.h"
#include "ui/recording_devices.h"
#include "ui/region_geometry.h"

namespace orvane {

class CAudioArea;
class CModePanel;
class CButtonUI;
class CCapture;
class CCameraArea;
class CCountDownWnd;
class CDesktopArea;
class CFloatWnd;
class CLabelUI;
class CRegionWnd;
class CScreenChooser;
class CSelRgnWnd;
class IDialogBuilderCallback;
class SettingsStore;
class WorkerThread;
struct RecordingStreams;

// What the record area needs of the program around it, given by the main window before Init.
struct RecordAreaContext {
    SettingsStore* store = nullptr;
    const RecordingDevices* devices = nullptr;
    // Makes the program's own controls of the floating bar's layout.
    IDialogBuilderCallback* factory = nullptr;
    // An error message box owned by the main window, with the product title as caption.
    std::function<void(const QString& text)> showError;
    // The usage report of a finished recording, in seconds.
    std::function<void(int seconds)> reportRecordingLength;
    // A recording's file is finished: its path, and why it stopped by itself or is not a
    // standard file (empty when all went well). On the UI thread.
    std::function<void(const std::string& file, const std::string& error)> recordingFinished;
    // Making a stopped recording a standard file has run for more than a second: how far it
    // has come (0 to 1), then 1 once it is over, whatever its outcome. On the UI thread.
    std::function<void(const std::string& file, double done)> finishProgress;
    // The state, or whether the window's controls are usable (they are not while a start
    // counts down), may have changed. On the UI thread.
    std::function<void()> stateChanged;
};

class CRecordArea : public CVerticalLayoutUI, public IFloatWndHost {
  public:
    // `autoHide`: the floating window's auto-hide switch (floatwnd_auto_hide).
    explicit CRecordArea(bool autoHide);
    // Finishes a running recording first: the recording thread is released and joined.
    ~CRecordArea() override;
    static CRecordArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("RecordAreaUI"); }

    void SetContext(RecordAreaContext context);
    const RecordAreaContext& Context() const { return context_; }
    bool Init();
    // On the left tab bar's "tabselect": `tab` 0-2 is a mode, 3 the settings page.
    void SwitchMode(int tab, int previousTab);
    int Mode() const { return mode_; }
    // 0 idle (also while starting), 1 recording, 2 paused.
    int State() const { return state_; }
    // A recording is under way: counting down, preparing, recording or paused.
    bool Busy() const;
    bool AutoHide() const { return autoHide_; }
    bool CanStart() const;
    // Starts a recording when idle and not forced; otherwise stops.
    void StartStop(bool force);
    void PauseContinue();
    void SelectRegion();
    // Whole screen or a region: the switch button.
    void SwitchFullRegion();
    // The recording volume of a sound device (its row tag) while recording; nothing when
    // idle or when the recording does not hold that device.
    void SetDeviceVolume(int row, int volume);
    // The running recording job, or null; set by the recording thread once the job exists
    // and cleared before the job is destroyed. The record area never owns it through this.
    void SetCaptureJob(CCapture* job);
    // The screen changed while a recording may be running: a running job's desktop capture
    // is told to look at the screen again.
    void OnDisplayChange();
    void UpdateButtons();
    // The sound devices' list changed: every panel's rows follow it.
    void SoundDevicesChanged();
    // The buttons' tooltips (here and on the floating bar) name their current hot keys.
    void UpdateHotKeyTips();

    // The floating bar's host.
    int RecordingState() const override { return state_; }
    bool FloatAutoHide() const override { return autoHide_; }
    void ToggleFloatAutoHide() override;
    void OnFloatAction(FloatAction action) override;
    QString HotKeyText(uint32_t hotKeyId) const override;

    // For tests: the floating bar of the running recording, or null.
    CFloatWnd* FloatWindow() const { return float_.get(); }
    // For tests: the region frame (from Init on) and the open region selection, or null.
    CRegionWnd* RegionWindow() const { return regionWnd_.get(); }
    CSelRgnWnd* SelectionWindow() const { return selRgnWnd_.get(); }
    // For tests: the monitor button of the desktop panel.
    CScreenChooser* ScreenChooser() const { return screenChooser_.get(); }

  private:
    struct Run;

    void OnButtonEvent(TNotifyUI& msg);
    // Every notification of the region frame: the region controls follow it and the region
    // is stored.
    void OnRegionEvent(int event, bool fullScreen, const Region& region);
    // The selection window's outcome: 1 a chosen region, 2 none.
    void OnRegionSelected(int result, const Region& region);
    void ShowRegionControls(bool fullScreen);
    // The region "full screen" stands for: the chosen monitor, or all of them.
    Region FullScreenRegion() const;
    // The monitor "full screen" records changed: the frame follows it when full screen is
    // chosen.
    void OnFullScreenChanged();
    // The monitor showing most of what is recorded, for the countdown and the floating bar.
    ScreenMonitor RecordedMonitor() const;
    // Whether a region is chosen rather than the whole screen (what the controls show).
    bool RegionChosen() const;
    void CloseSelection();
    void StartRecording();
    void StopRecording();
    // Keeps the desktop's newest permission to share its screen for the next start.
    void StoreScreenCastToken();
    void SetRecordingUi(bool recording);
    void ShowMainWindow(bool show);
    void EnableMainWindow(bool enable);
    // One message at a time: while one is shown, another is only logged.
    void ShowError(const QString& text);
    CModePanel* CurrentPanel() const;
    RecordingStreams PanelSettings() const;
    // The body of a recording thread.
    static void RecordingThread(CRecordArea* area, std::shared_ptr<Run> run,
                                std::unique_ptr<WorkerThread> previous);
    // From the recording thread: runs `call` on the UI thread later, if this run is still
    // the record area's current one and has not been stopped.
    static void PostToUi(CRecordArea* area, const std::shared_ptr<Run>& run,
                         std::function<void()> call);

    inline static CRecordArea* instance_ = nullptr;
    RecordAreaContext context_;
    bool autoHide_;
    CDesktopArea* desktop_ = nullptr;
    CAudioArea* audio_ = nullptr;
    CCameraArea* camera_ = nullptr;
    CControlUI* selRgnArea_ = nullptr;
    CButtonUI* selRgnBtn_ = nullptr;
    CButtonUI* switchBtn_ = nullptr;
    CLabelUI* selRgnInfo_ = nullptr;
    CButtonUI* pauseContinue_ = nullptr;
    CButtonUI* startStop_ = nullptr;
    int state_ = 0;
    int mode_ = -1;
    bool showingError_ = false;
    std::unique_ptr<CFloatWnd> float_;
    std::unique_ptr<CRegionWnd> regionWnd_;
    std::unique_ptr<CSelRgnWnd> selRgnWnd_;
    std::unique_ptr<CScreenChooser> screenChooser_;
    QPointer<CCountDownWnd> countDown_;
    std::shared_ptr<Run> run_;
    std::unique_ptr<WorkerThread> thread_;
    // When the last start completed on the UI thread (TickCountMs), for the usage report.
    int64_t recordStartMs_ = 0;
    // Guards job_: the recording thread may clear and destroy the job at any moment, so the
    // UI thread touches the job only while holding it.
    SpinLock jobLock_;
    CCapture* job_ = nullptr;
};

}  // namespace orvane
