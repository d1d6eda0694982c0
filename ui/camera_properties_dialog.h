// CameraPropertiesDialog: the device settings of a running camera (brightness, contrast …
// as the device lists them), each change applied to the camera at once. Sliders for numbers,
// check boxes for switches, lists for menus, buttons for actions. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>

#include "camera/camera_ptr.h"

namespace orvane {

class CameraPropertiesDialog : public QDialog {
  public:
    // Holds a reference on `camera` while it is open. Each control's widget is named after
    // the control.
    CameraPropertiesDialog(CameraPtr camera, const QString& title, QWidget* parent);

  private:
    // Sets a control on the camera's device, if the camera still has one.
    void Apply(uint32_t id, int32_t value);

    CameraPtr camera_;
};

}  // namespace orvane
