/*
 * Ties the panel's camera choices to one camera window. Choosing a camera stores its position,
 * deselects the others and creates the window or switches it to that camera; hiding the panel
 * retires the window. The flag windowShown_ remembers whether the user closed the window, which
 * then stays hidden but alive, its choice marked in red. StreamSettings hands the window's running
 * camera to the recording.
 */
#include "ui/camera_area.h"

#include "camera/camera.h"
#include "settings/settings_store.h"
#include "toolkit/option_ui.h"
#include "ui/camera_wnd.h"

namespace orvane {

namespace {

// The window of this choice was closed by the user.
const QColor kHiddenText(0xFFD00000);

// The states use three cells side by side, each 21 wide. The selected and selected-hot states
// share one, so hovering over the chosen camera changes nothing.
const QString kRadioLook = QStringLiteral(
    "group=\"camera_area_group\" "
    "normalimage=\"file='radiobox.png' source='0,0,21,21' dest='2,4,23,25'\" "
    "hotimage=\"file='radiobox.png' source='21,0,42,21' dest='2,4,23,25'\" "
    "selectedimage=\"file='radiobox.png' source='42,0,63,21' dest='2,4,23,25'\" "
    "selectedhotimage=\"file='radiobox.png' source='42,0,63,21' dest='2,4,23,25'\"");

}  // namespace

CCameraArea::CCameraArea() : CVideoPanel(RecordMode::Camera) {
    instance_ = this;
}

CCameraArea::~CCameraArea() {
    if (window_)
        RetireCameraWnd(std::move(window_));
    if (instance_ == this)
        instance_ = nullptr;
}

void CCameraArea::SetUpCameraOption(COptionUI* option) {
    option->ApplyAttributeList(kRadioLook);
    // Kept so that the red of a closed window can be undone later.
    normalText_ = option->GetColor(QStringLiteral("textcolor"));
    option->AddNotifyDelegate([this, option](TNotifyUI& msg) {
        if (msg.pSender != option)
            return;
        // The tag is read when the event comes, not when the delegate is made, so an option whose
        // tag changes reports its current position.
        const int index = int(option->GetTag());
        if (msg.sType == notify::kSelectChanged)
            OnCameraSelected(index);
        else if (msg.sType == QStringLiteral("dbclick"))
            OnCameraDoubleClick(index);
    });
}

void CCameraArea::ShowStoredChoices() {
    // The first camera when the stored position names none.
    if (CameraCount() == 0)
        return;
    const int chosen = int(ReadSetting(Store(), settings::CameraSelIndex(CameraCount())));
    CameraOption(chosen < CameraCount() ? chosen : 0)->Selected(true, false);
}

// Brings selection, store and window in line after the list changed. `from` gives, for each new
// position, the old one: if the camera at 2 is now at 1, from[1] is 2.
void CCameraArea::ChoicesMoved(const std::vector<int>& from) {
    int selected = SelectedCamera();
    // The first camera of a panel that had none is chosen, as at start.
    const bool firstCamera = selected < 0 && CameraCount() > 0;
    if (firstCamera) {
        selected = 0;
        CameraOption(selected)->Selected(true, false);
    }
    // The setting depends on the number of cameras, so the position is written again under the
    // current count.
    if (selected >= 0)
        Store().WriteDword(settings::CameraSelIndex(CameraCount()).name, uint32_t(selected));
    for (int i = 0; i < CameraCount(); ++i)
        CameraOption(i)->SetEnabled(!recording_ && CameraConnected(i));
    // With no choice left the window goes. If the chosen camera is the one the window already has,
    // it only gets its new number; otherwise the window switches cameras. A first camera opens a
    // window only while the panel is visible.
    if (window_ && selected < 0) {
        RetireCameraWnd(std::move(window_));
    } else if (window_ && from[size_t(selected)] == window_->CameraIndex()) {
        window_->SetCameraIndex(selected);
    } else if (window_) {
        window_->ChangeCamera(selected, CameraName(selected));
    } else if (firstCamera && IsVisible()) {
        OnCameraSelected(selected);
    }
    // Comes after the window is settled, as the colour depends on whether there is one.
    ColourChoices();
    UpdateStartButton();
}

void CCameraArea::ReopenListedCameras() {
    const int selected = SelectedCamera();
    if (window_ && selected >= 0 && CameraConnected(selected))
        window_->ReopenIfLost();
}

void CCameraArea::ColourChoices() {
    const int selected = SelectedCamera();
    for (int i = 0; i < CameraCount(); ++i) {
        // Red needs an existing window that is hidden; a choice with no window keeps the normal
        // colour.
        const bool hidden = i == selected && window_ && !windowShown_;
        CameraOption(i)->SetColor(QStringLiteral("textcolor"), hidden ? kHiddenText : normalText_);
    }
}

int CCameraArea::SelectedCamera() const {
    for (int i = 0; i < CameraCount(); ++i) {
        if (CameraOption(i)->IsSelected())
            return i;
    }
    return -1;
}

bool CCameraArea::AnyCameraSelected() const {
    const int selected = SelectedCamera();
    return selected >= 0 && CameraConnected(selected);
}

void CCameraArea::OnCameraSelected(int index) {
    COptionUI* option = CameraOption(index);
    // An option that was just deselected only refreshes the start button; the newly selected one
    // does the work.
    if (option->IsSelected()) {
        Store().WriteDword(settings::CameraSelIndex(CameraCount()).name, uint32_t(index));
        // Cameras in the pop-up list are in another window's group, so the panel deselects
        // the others itself.
        for (int i = 0; i < CameraCount(); ++i) {
            if (i == index)
                continue;
            CameraOption(i)->Selected(false, false);
            CameraOption(i)->SetColor(QStringLiteral("textcolor"), normalText_);
        }
        if (window_)
            window_->ChangeCamera(index, CameraName(index));
        else
            MakeWindow(index);
        // Tested again because MakeWindow can fail. A window the user closed stays hidden when
        // another camera is chosen, and the red mark moves to the new choice.
        if (window_) {
            if (windowShown_)
                window_->show();
            else
                option->SetColor(QStringLiteral("textcolor"), kHiddenText);
        }
        DropUnchosenGoneLater();
    }
    UpdateStartButton();
}

void CCameraArea::OnCameraDoubleClick(int index) {
    if (!CameraOption(index)->IsSelected())
        return;
    // Set before the window is made, so if that fails now, a later successful choice shows its
    // window.
    windowShown_ = true;
    if (!window_ && !MakeWindow(index))
        return;
    CameraOption(index)->SetColor(QStringLiteral("textcolor"), normalText_);
    window_->show();
}

bool CCameraArea::MakeWindow(int index) {
    CameraWndHost host;
    host.store = &Store();
    host.mainManager = GetManager();
    host.onCloseButton = [this] { OnWindowClosed(); };
    auto window = std::make_unique<CCameraWnd>(CCameraWnd::Kind::CameraPanel, std::move(host));
    // The member is set only once Create succeeds, so a non-null window_ always had a successful
    // Create.
    if (!window->Create(index, CameraName(index)))
        return false;
    window_ = std::move(window);
    return true;
}

void CCameraArea::OnWindowClosed() {
    // The camera keeps running for the next recording; only the window goes out of sight.
    windowShown_ = false;
    const int selected = SelectedCamera();
    if (selected >= 0)
        CameraOption(selected)->SetColor(QStringLiteral("textcolor"), kHiddenText);
    if (window_)
        window_->hide();
}

void CCameraArea::SetVisible(bool visible) {
    CVideoPanel::SetVisible(visible);
    if (visible) {
        const int selected = SelectedCamera();
        // Runs the choice again, which makes the window that hiding the panel had retired.
        if (selected >= 0)
            OnCameraSelected(selected);
    } else if (window_) {
        RetireCameraWnd(std::move(window_));
    }
}

RecordingStreams CCameraArea::StreamSettings() const {
    RecordingStreams s = CVideoPanel::StreamSettings();
    const int selected = SelectedCamera();
    if (selected >= 0) {
        s.camera.cameraIndex = selected;
        s.camera.cameraName = CameraName(selected);
    }
    if (window_) {
        // The camera is shared by reference count: the deleter gives back one reference with
        // Release instead of deleting, once the last holder of the settings lets go.
        if (CCamera* camera = window_->GetCamera())
            s.camera.running.reset(camera, [](CCamera* c) { c->Release(); });
    }
    return s;
}

void CCameraArea::SetRecordingLock(bool recording) {
    CVideoPanel::SetRecordingLock(recording);
    // Remembered so that ChoicesMoved keeps the options locked if the list changes during a
    // recording. On unlocking, only connected cameras become selectable again.
    recording_ = recording;
    for (int i = 0; i < CameraCount(); ++i)
        CameraOption(i)->SetEnabled(!recording && CameraConnected(i));
}

}  // namespace orvane
