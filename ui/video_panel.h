// CVideoPanel: the part the desktop and camera panels share beyond the sound rows: one
// choice per camera. The first is the panel's own `camera_select_box`, the others are built
// from "camera_list_item.xml"; up to three stand side by side in the first row, the fourth
// and later are reached through `camera_list_btn` in a pop-up list. The panels give the
// choices their meaning (tick boxes with a window each, or one selected camera).
#pragma once

#include <vector>

#include "ui/mode_panel.h"

namespace orvane {

class COptionUI;

class CVideoPanel : public CModePanel {
  public:
    using CModePanel::CModePanel;

  protected:
    bool InitCameras() override;
    // Called for every camera choice once it is built, in order, with its position.
    virtual void SetUpCamera(int index) = 0;
    // The choice of camera `index` (its tag is the index).
    COptionUI* CameraOption(int index) const { return cameras_[size_t(index)]; }
    int CameraCount() const { return int(cameras_.size()); }
    // The camera's name as the camera list has it.
    const std::string& CameraName(int index) const { return Devices().cameras[size_t(index)]; }

  private:
    std::vector<COptionUI*> cameras_;
};

}  // namespace orvane
