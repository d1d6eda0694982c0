/*
 * Keeps the desktop panel's camera windows in step with its tick boxes. The vector of windows runs
 * parallel to the camera positions, an empty slot meaning no window. A tick, showing the panel and
 * a change in the camera list all lead to OnCameraTick, which stores the tick and replaces the
 * window. ShowStoredChoices or ChoicesMoved must have sized the vector before a position is used.
 */
#include "ui/desktop_area.h"

#include <algorithm>

#include "settings/settings_store.h"
#include "toolkit/option_ui.h"
#include "ui/camera_wnd.h"

namespace orvane {

CDesktopArea::CDesktopArea() : CVideoPanel(RecordMode::Desktop) {
    instance_ = this;
}

CDesktopArea::~CDesktopArea() {
    for (int i = 0; i < int(windows_.size()); ++i)
        RetireWindow(i);
    if (instance_ == this)
        instance_ = nullptr;
}

void CDesktopArea::SetUpCameraOption(COptionUI* option) {
    // The tag is read when the event arrives, so the position is the option's current one.
    option->AddNotifyDelegate([this, option](TNotifyUI& msg) {
        if (msg.sType == notify::kSelectChanged && msg.pSender == option)
            OnCameraTick(int(option->GetTag()));
    });
}

void CDesktopArea::ShowStoredChoices() {
    windows_.resize(size_t(CameraCount()));
    for (int i = 0; i < CameraCount(); ++i)
        CameraOption(i)->Selected(ReadSetting(Store(), settings::DesktopCameraSel(i)) != 0, false);
}

// from[i] is the former position of the camera now at i. If the first of three goes, from is {1,
// 2}: neither equals its index, so all the old windows are retired.
void CDesktopArea::ChoicesMoved(const std::vector<int>& from) {
    // A window stays where its camera kept its place; one whose camera moved is made again
    // for its new place (the window's values are kept by position).
    std::vector<std::unique_ptr<CCameraWnd>> old = std::move(windows_);
    windows_.clear();
    windows_.resize(size_t(CameraCount()));
    for (int i = 0; i < CameraCount(); ++i) {
        if (from[size_t(i)] == i && i < int(old.size()))
            windows_[size_t(i)] = std::move(old[size_t(i)]);
    }
    for (auto& window : old) {
        if (window)
            RetireCameraWnd(std::move(window));
    }
    // Runs over the old length too: going from three cameras to two also writes 0 for position 2.
    for (int i = 0; i < std::max(CameraCount(), int(old.size())); ++i) {
        const bool ticked = i < CameraCount() && CameraOption(i)->IsSelected();
        Store().WriteDword(settings::DesktopCameraSel(i).name, ticked ? 1 : 0);
        if (ticked && !windows_[size_t(i)] && IsVisible())
            OnCameraTick(i);
    }
}

void CDesktopArea::ReopenListedCameras() {
    for (int i = 0; i < CameraCount(); ++i) {
        if (windows_[size_t(i)] && CameraConnected(i))
            windows_[size_t(i)]->ReopenIfLost();
    }
}

void CDesktopArea::OnCameraTick(int index) {
    const bool ticked = CameraOption(index)->IsSelected();
    Store().WriteDword(settings::DesktopCameraSel(index).name, ticked ? 1 : 0);
    // Comes before the tick is examined, so a repeated call replaces the window rather than adding
    // another.
    RetireWindow(index);
    if (!ticked) {
        DropUnchosenGoneLater();
        return;
    }
    CameraWndHost host;
    host.store = &Store();
    host.mainManager = GetManager();
    host.onCloseButton = [this, index] {
        // As if the user unticked it; the window goes once the notification arrives.
        COptionUI* option = CameraOption(index);
        option->Selected(false, false);
        option->SendNotify(notify::kSelectChanged, 0, 0, true);
    };
    auto window = std::make_unique<CCameraWnd>(CCameraWnd::Kind::Desktop, std::move(host));
    if (!window->Create(index, CameraName(index)))
        return;
    window->show();
    windows_[size_t(index)] = std::move(window);
}

void CDesktopArea::RetireWindow(int index) {
    if (windows_[size_t(index)])
        RetireCameraWnd(std::move(windows_[size_t(index)]));
}

// Hiding leaves ticks and settings alone, so the next showing can rebuild the same windows.
void CDesktopArea::SetVisible(bool visible) {
    CVideoPanel::SetVisible(visible);
    for (int i = 0; i < CameraCount(); ++i) {
        if (visible)
            OnCameraTick(i);
        else
            RetireWindow(i);
    }
}

CCameraWnd* CDesktopArea::CameraWindow(int index) const {
    return index >= 0 && index < int(windows_.size()) ? windows_[size_t(index)].get() : nullptr;
}

}  // namespace orvane
