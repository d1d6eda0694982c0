// CAudioArea: the audio mode's panel (quality, speakers and microphones). Created by the control
// factory; reachable process-wide while it exists.
#pragma once

#include "ui/mode_panel.h"

namespace orvane {

class CAudioArea : public CModePanel {
  public:
    CAudioArea();
    ~CAudioArea() override;
    static CAudioArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("AudioAreaUI"); }

  protected:
    std::vector<const char*> RequiredControls() const override {
        return {"audio_quality_slider", "speaker_select_box", "mic_select_box"};
    }

  private:
    inline static CAudioArea* instance_ = nullptr;
};

}  // namespace orvane
