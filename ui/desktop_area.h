// CDesktopArea: the desktop mode's panel (quality, sound devices, camera overlays). Created by the
// control factory; reachable process-wide while it exists.
#pragma once

#include "ui/mode_panel.h"

namespace orvane {

class CDesktopArea : public CModePanel {
  public:
    CDesktopArea();
    ~CDesktopArea() override;
    static CDesktopArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("DesktopAreaUI"); }

  protected:
    std::vector<const char*> RequiredControls() const override {
        return {"video_quality_slider", "speaker_select_box", "camera_select_box"};
    }

  private:
    inline static CDesktopArea* instance_ = nullptr;
};

}  // namespace orvane
