// CSettingArea: the settings page of the main window. Created by the control factory;
// reachable process-wide while it exists. For now it loads and stores what the main
// window's close button does; the other options come with the settings page's own issue.
#pragma once

#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class COptionUI;
class SettingsStore;

class CSettingArea : public CVerticalLayoutUI {
  public:
    explicit CSettingArea(SettingsStore& store);
    ~CSettingArea() override;
    static CSettingArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("SettingAreaUI"); }

    // `closeButton` is the title bar's close button, whose tooltip says what it does.
    bool Init(CControlUI* closeButton);
    // The option `close_to_hide` is selected: the close button only hides the window.
    bool CloseToHide() const;
    // The folder new recordings go to (the `output_dir` field).
    QString OutputDir() const;

  private:
    void UpdateCloseTooltip();

    inline static CSettingArea* instance_ = nullptr;
    SettingsStore& store_;
    COptionUI* closeToExit_ = nullptr;
    COptionUI* closeToHide_ = nullptr;
    CControlUI* closeButton_ = nullptr;
};

}  // namespace orvane
