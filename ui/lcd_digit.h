// CLCDDigit: one digit of the floating window's clock, drawn from the owner's shared image
// of eleven 16 x 22 cells (lcd_digit.png).
#pragma once

#include <memory>

#include "toolkit/control_ui.h"

namespace orvane {

struct TDrawInfo;

class CLCDDigit : public CControlUI {
  public:
    QString GetClass() const override { return QStringLiteral("LCDDigitUI"); }
    int Value() const { return value_; }
    // Values above 9 are ignored; only a change repaints.
    void SetValue(int digit);
    void SetImage(std::shared_ptr<const TDrawInfo> image);
    // How often a change asked for a repaint.
    int RepaintCount() const { return repaints_; }

  protected:
    void DoPaint(QPainter& painter) override;

  private:
    int value_ = 0;
    int repaints_ = 0;
    std::shared_ptr<const TDrawInfo> image_;
};

}  // namespace orvane
