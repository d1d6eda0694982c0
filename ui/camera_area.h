// CCameraArea: the camera mode's panel (quality, sound devices, one camera). Created by the control
// factory; reachable process-wide while it exists.
#pragma once

#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class CCameraArea : public CVerticalLayoutUI {
  public:
    CCameraArea();
    ~CCameraArea() override;
    static CCameraArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("CameraAreaUI"); }
    bool Init();
    // True when a camera is selected.
    bool AnyCameraSelected() const;

  private:
    inline static CCameraArea* instance_ = nullptr;
};

}  // namespace orvane
