#include "ui/record_area.h"

#include <mutex>

#include "engine/capture.h"
#include "platform/log.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/audio_area.h"
#include "ui/camera_area.h"
#include "ui/desktop_area.h"

namespace orvane {

namespace {

template <typename T>
T* FindIn(CControlUI* parent, const char* name) {
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(parent, QString::fromUtf8(name)));
}

}  // namespace

CRecordArea::CRecordArea(bool autoHide) : autoHide_(autoHide) {
    instance_ = this;
}

CRecordArea::~CRecordArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

bool CRecordArea::Init() {
    desktop_ = FindIn<CDesktopArea>(this, "desktop_param_area");
    audio_ = FindIn<CAudioArea>(this, "audio_param_area");
    camera_ = FindIn<CCameraArea>(this, "camera_param_area");
    selRgnArea_ = FindIn<CVerticalLayoutUI>(this, "sel_rgn_area");
    pauseContinue_ = FindIn<CButtonUI>(this, "pause_continue_btn");
    startStop_ = FindIn<CButtonUI>(this, "start_stop_btn");
    if (desktop_ == nullptr || audio_ == nullptr || camera_ == nullptr || selRgnArea_ == nullptr ||
        pauseContinue_ == nullptr || startStop_ == nullptr ||
        FindIn<CButtonUI>(this, "sel_rgn_btn") == nullptr ||
        FindIn<CLabelUI>(this, "sel_rgn_btn_info") == nullptr ||
        FindIn<CButtonUI>(this, "switch_btn") == nullptr)
        return false;
    return desktop_->Init() && audio_->Init() && camera_->Init();
}

void CRecordArea::SwitchMode(int tab, int previousTab) {
    if (tab == mode_)
        return;
    mode_ = tab;
    if (tab == 0)
        desktop_->SetVisible(true);
    else if (previousTab == 0 || previousTab == -1)
        desktop_->SetVisible(false);
    if (tab == 1)
        audio_->SetVisible(true);
    else if (previousTab == 1 || previousTab == -1)
        audio_->SetVisible(false);
    if (tab == 2)
        camera_->SetVisible(true);
    else if (previousTab == 2 || previousTab == -1)
        camera_->SetVisible(false);
    SetVisible(tab >= 0 && tab <= 2);
    if (tab >= 0 && tab <= 2)
        UpdateButtons();
}

bool CRecordArea::CanStart() const {
    switch (mode_) {
        case 0:
            return true;
        case 1:
            return audio_->AnyDeviceSelected();
        case 2:
            return camera_->AnyCameraSelected();
        default:
            return false;
    }
}

void CRecordArea::StartStop(bool force) {
    Log(LogLevel::Info, "record: start/stop asked (force %d, mode %d)", int(force), mode_);
}

void CRecordArea::PauseContinue() {
    Log(LogLevel::Info, "record: pause/continue asked");
}

void CRecordArea::SelectRegion() {
    Log(LogLevel::Info, "record: region selection asked");
}

void CRecordArea::SetCaptureJob(CCapture* job) {
    std::lock_guard<SpinLock> lock(jobLock_);
    job_ = job;
}

void CRecordArea::OnDisplayChange() {
    std::lock_guard<SpinLock> lock(jobLock_);
    if (job_ != nullptr)
        job_->displayGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void CRecordArea::UpdateButtons() {
    selRgnArea_->SetVisible(mode_ == 0 && state_ == 0);
    pauseContinue_->SetVisible(state_ != 0);
    if (state_ == 0) {
        startStop_->SetPadding(mode_ == 0 ? QMargins(72, 20, 0, 0) : QMargins(72, 96, 0, 0));
        startStop_->SetEnabled(CanStart());
    }
}

}  // namespace orvane
