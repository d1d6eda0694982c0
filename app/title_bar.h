// CTitleBar: the caption strip of the main window: the icon (which opens the small system
// menu), the minimise and the close button. Reachable process-wide while it exists.
#pragma once

#include "toolkit/horizontal_layout_ui.h"

namespace orvane {

class CTitleBar : public CHorizontalLayoutUI {
  public:
    CTitleBar();
    ~CTitleBar() override;
    static CTitleBar* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("TitleBarUI"); }

    // Finds main_icon, main_minbtn and main_closebtn; false when one is missing.
    bool Init();
    CControlUI* Icon() const { return icon_; }
    CControlUI* CloseButton() const { return close_; }

  private:
    inline static CTitleBar* instance_ = nullptr;
    CControlUI* icon_ = nullptr;
    CControlUI* min_ = nullptr;
    CControlUI* close_ = nullptr;
};

}  // namespace orvane
