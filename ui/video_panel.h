// CVideoPanel: the part the desktop and camera panels share beyond the sound rows: one
// choice per camera. The first is the panel's own `camera_select_box`, the others are built
// from "camera_list_item.xml"; up to three stand side by side in the first row, the fourth
// and later are reached through `camera_list_btn` in a pop-up list. The panels give the
// choices their meaning (tick boxes with a window each, or one selected camera).
//
// The choices follow the camera list while the program runs (CamerasChanged): a camera keeps
// its choice, and its being chosen, wherever the others move it; a chosen camera that went
// keeps its choice, disabled and marked not connected, until it is back or another is chosen.
#pragma once

#include <QPointer>

#include <memory>
#include <vector>

#include "ui/camera_choices.h"
#include "ui/mode_panel.h"
#include "ui/pop_list_wnd.h"

namespace orvane {

class CContainerUI;
class COptionUI;

class CVideoPanel : public CModePanel {
  public:
    using CModePanel::CModePanel;
    ~CVideoPanel() override;

    // The camera list (Devices().cameras) was read again: the choices follow it, and the
    // windows of cameras that are listed open them again at once if they lost them.
    void CamerasChanged();

    // For tests: how many choices there are, and the choice of camera `index` (null when
    // there is no such choice).
    int CameraCount() const { return int(choices_.size()); }
    COptionUI* CameraOption(int index) const;
    // The camera at `index` is listed (false for one that went and is kept as chosen).
    bool CameraConnected(int index) const { return choices_[size_t(index)].connected; }
    // The camera's name as the camera list has it.
    const std::string& CameraName(int index) const { return choices_[size_t(index)].name; }

  protected:
    bool InitCameras() override;
    // Called once for every choice control when it is made: its look and its handlers, which
    // take the choice's position from its tag when they run (it changes as cameras come and
    // go).
    virtual void SetUpCameraOption(COptionUI* option) = 0;
    // The choices are laid out for the list at start: show what the settings hold.
    virtual void ShowStoredChoices() = 0;
    // The choices were laid out again: choice i was at from[i] before (-1: a new camera).
    // Which are chosen has followed the cameras already; the panel keeps its settings and
    // windows in step.
    virtual void ChoicesMoved(const std::vector<int>& from) = 0;
    // The camera list was read again: windows that lost their camera and see it listed
    // again open it.
    virtual void ReopenListedCameras() = 0;
    // Chosen no more, a camera that went loses its choice (once the click is handled).
    void DropUnchosenGoneLater();

  private:
    // Lays the choices out for the camera list, keeping what is chosen where it goes.
    void FollowCameras();
    void LayOut(const CameraChoices& next);
    COptionUI* MakeOption();
    void PlaceOptions();
    bool CameraPopupOpen() const;
    void OpenCameraPopup();

    std::vector<CameraChoice> choices_;
    // The choice controls by position: the skin's first, then ones made for the panel.
    std::vector<COptionUI*> options_;
    // Those made for the panel: it owns them; the row or the pop-up list only shows them.
    std::vector<std::unique_ptr<COptionUI>> made_;
    CContainerUI* row_ = nullptr;
    CButtonUI* listButton_ = nullptr;
    // The pop-up list of this panel's cameras while one is open (the sound rows have theirs).
    QPointer<CPopListWnd> cameraPopup_;
    bool dropQueued_ = false;
};

}  // namespace orvane
