// CScrollBarUI: the look of a scroll bar (its images and size), kept so that skins can
// name it; the containers scroll with the wheel and draw the bar's thumb from it.
#pragma once

#include "toolkit/control_ui.h"

namespace orvane {

class CScrollBarUI : public CControlUI {
  public:
    QString GetClass() const override { return QStringLiteral("ScrollBarUI"); }
};

}  // namespace orvane
