// CCameraArea: the camera mode's panel (quality, the camera and its sound). Created by the control
// factory; reachable process-wide while it exists.
#pragma once

#include "ui/mode_panel.h"

namespace orvane {

class CCameraArea : public CModePanel {
  public:
    CCameraArea();
    ~CCameraArea() override;
    static CCameraArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("CameraAreaUI"); }
    // True when there is a camera to record: the stored choice, else the first one.
    bool AnyCameraSelected() const { return !Devices().cameras.empty(); }

  protected:
    std::vector<const char*> RequiredControls() const override {
        return {"video_quality_slider", "camera_select_box"};
    }

  private:
    inline static CCameraArea* instance_ = nullptr;
};

}  // namespace orvane
