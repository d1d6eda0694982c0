// CAudioArea: the audio mode's panel (quality, speakers and microphones). Created by the control
// factory; reachable process-wide while it exists.
#pragma once

#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class CAudioArea : public CVerticalLayoutUI {
  public:
    CAudioArea();
    ~CAudioArea() override;
    static CAudioArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("AudioAreaUI"); }
    bool Init();
    // True when a speaker or microphone row is ticked.
    bool AnyDeviceSelected() const;

  private:
    inline static CAudioArea* instance_ = nullptr;
};

}  // namespace orvane
