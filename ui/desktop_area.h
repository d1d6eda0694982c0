// CDesktopArea: the desktop mode's panel (quality, sound devices, camera overlays). Created by the
// control factory; reachable process-wide while it exists.
#pragma once

#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class CDesktopArea : public CVerticalLayoutUI {
  public:
    CDesktopArea();
    ~CDesktopArea() override;
    static CDesktopArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("DesktopAreaUI"); }
    // Fills the panel from the devices and the settings; its rows come with the panels'
    // own issue, so for now it only checks that its controls are there.
    bool Init();

  private:
    inline static CDesktopArea* instance_ = nullptr;
};

}  // namespace orvane
