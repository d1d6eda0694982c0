#include "ui/desktop_area.h"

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

void CDesktopArea::SetUpCamera(int index) {
    windows_.resize(size_t(index) + 1);
    COptionUI* option = CameraOption(index);
    option->Selected(ReadSetting(Store(), settings::DesktopCameraSel(index)) != 0, false);
    option->AddNotifyDelegate([this, option, index](TNotifyUI& msg) {
        if (msg.sType == notify::kSelectChanged && msg.pSender == option)
            OnCameraTick(index);
    });
}

void CDesktopArea::OnCameraTick(int index) {
    const bool ticked = CameraOption(index)->IsSelected();
    Store().WriteDword(settings::DesktopCameraSel(index).name, ticked ? 1 : 0);
    RetireWindow(index);
    if (!ticked)
        return;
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
