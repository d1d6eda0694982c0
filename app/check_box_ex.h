// CCheckBoxEx: the check boxes of the panels, device rows and settings page; a disabled one
// shows its box faintly.
#pragma once

#include "toolkit/check_box_ui.h"

namespace orvane {

class CCheckBoxEx : public CCheckBoxUI {
  public:
    QString GetClass() const override { return QStringLiteral("CheckBoxExUI"); }
    void DoPaint(QPainter& painter) override;
};

}  // namespace orvane
