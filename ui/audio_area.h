// CAudioArea: the audio mode's panel (quality, speakers and microphones). A volume moved
// during a recording changes the recorded level at once; the start button follows whether
// any device is ticked. Created by the control factory; reachable process-wide while it
// exists.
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
    void OnSoundRowTicked() override { UpdateStartButton(); }
    void OnVolumeChanged(const SoundRow& row, int volume) override;

  private:
    inline static CAudioArea* instance_ = nullptr;
};

}  // namespace orvane
