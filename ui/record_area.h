// CRecordArea: the right-hand page of the main window with the three mode panels, the
// region controls, the pause/continue and start/stop buttons and the files list. Created by
// the control factory; reachable process-wide while it exists. Here it switches between
// the modes; the recording itself comes with the record area's own issue.
#pragma once

#include "engine/spin_lock.h"
#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class CAudioArea;
class CButtonUI;
class CCapture;
class CCameraArea;
class CDesktopArea;

class CRecordArea : public CVerticalLayoutUI {
  public:
    // `autoHide`: the floating window's auto-hide switch (floatwnd_auto_hide).
    explicit CRecordArea(bool autoHide);
    ~CRecordArea() override;
    static CRecordArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("RecordAreaUI"); }

    bool Init();
    // On the left tab bar's "tabselect": `tab` 0-2 is a mode, 3 the settings page.
    void SwitchMode(int tab, int previousTab);
    int Mode() const { return mode_; }
    // 0 idle, 1 recording, 2 paused.
    int State() const { return state_; }
    bool AutoHide() const { return autoHide_; }
    bool CanStart() const;
    void StartStop(bool force);
    void PauseContinue();
    void SelectRegion();
    // The running recording job, or null. Set by the recording thread once the job exists
    // and cleared before the job is destroyed; the record area never owns it through this.
    void SetCaptureJob(CCapture* job);
    // The screen changed while a recording may be running: a running job's desktop capture
    // is told to look at the screen again.
    void OnDisplayChange();
    void UpdateButtons();

  private:
    inline static CRecordArea* instance_ = nullptr;
    bool autoHide_;
    CDesktopArea* desktop_ = nullptr;
    CAudioArea* audio_ = nullptr;
    CCameraArea* camera_ = nullptr;
    CControlUI* selRgnArea_ = nullptr;
    CButtonUI* pauseContinue_ = nullptr;
    CButtonUI* startStop_ = nullptr;
    int state_ = 0;
    int mode_ = -1;
    // Guards job_: the recording thread may clear and destroy the job at any moment, so the
    // UI thread touches the job only while holding it.
    SpinLock jobLock_;
    CCapture* job_ = nullptr;
};

}  // namespace orvane
