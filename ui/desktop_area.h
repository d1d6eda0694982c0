// CDesktopArea: the desktop mode's panel: qualities, sound devices, and one tick box per
// camera whose window floats over the screen while the panel is shown (the screen recording
// shows it like any window). The ticks are stored by position and move with their cameras as
// others come and go; a ticked camera that went stays ticked (its window says it cannot be
// opened) until it is back or its window is closed. Created by the control factory; reachable
// process-wide while it exists.
#pragma once

#include <memory>
#include <vector>

#include "ui/video_panel.h"

namespace orvane {

class CCameraWnd;

class CDesktopArea : public CVideoPanel {
  public:
    CDesktopArea();
    ~CDesktopArea() override;
    static CDesktopArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("DesktopAreaUI"); }
    // Shown: every ticked camera gets a new window. Hidden: every window goes.
    void SetVisible(bool visible) override;
    // For tests: the window of camera `index`, or null.
    CCameraWnd* CameraWindow(int index) const;

  protected:
    void SetUpCameraOption(COptionUI* option) override;
    void ShowStoredChoices() override;
    void ChoicesMoved(const std::vector<int>& from) override;
    void ReopenListedCameras() override;

  private:
    void OnCameraTick(int index);
    void RetireWindow(int index);

    inline static CDesktopArea* instance_ = nullptr;
    std::vector<std::unique_ptr<CCameraWnd>> windows_;
};

}  // namespace orvane
