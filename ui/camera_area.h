// CCameraArea: the camera mode's panel: qualities, sound devices, and the choice of one camera
// whose window shows it while the panel is shown; a camera-mode recording records that
// window's camera. Closing the window with its own button only hides it (its choice turns
// red); a double click on the choice shows it again. The stored choice is the chosen camera's
// position, and moves with it as other cameras come and go; a chosen camera that went stays
// chosen (its window says it cannot be opened) until it is back or another is chosen. Created
// by the control factory; reachable process-wide while it exists.
#pragma once

#include <QColor>

#include <memory>

#include "ui/video_panel.h"

namespace orvane {

class CCameraWnd;

class CCameraArea : public CVideoPanel {
  public:
    CCameraArea();
    ~CCameraArea() override;
    static CCameraArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("CameraAreaUI"); }
    // True when a camera that is connected is chosen.
    bool AnyCameraSelected() const;
    // Shown: the chosen camera's window is made (or re-opened). Hidden: it goes.
    void SetVisible(bool visible) override;
    RecordingStreams StreamSettings() const override;
    void SetRecordingLock(bool recording) override;
    // For tests: the camera window, or null.
    CCameraWnd* CameraWindow() const { return window_.get(); }

  protected:
    void SetUpCameraOption(COptionUI* option) override;
    void ShowStoredChoices() override;
    void ChoicesMoved(const std::vector<int>& from) override;
    void ReopenListedCameras() override;
    void OnSoundRowTicked() override { UpdateStartButton(); }

  private:
    void OnCameraSelected(int index);
    void OnCameraDoubleClick(int index);
    bool MakeWindow(int index);
    void OnWindowClosed();
    int SelectedCamera() const;
    void ColourChoices();

    inline static CCameraArea* instance_ = nullptr;
    std::unique_ptr<CCameraWnd> window_;
    // Whether the user wants the window shown (off once closed with its own button).
    bool windowShown_ = true;
    // The choices' text colour of the skin.
    QColor normalText_;
    bool recording_ = false;
};

}  // namespace orvane
