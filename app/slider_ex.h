// CSliderEx: the quality and volume sliders; a disabled one shows a half-transparent track
// and a faint thumb.
#pragma once

#include "toolkit/slider_ui.h"

namespace orvane {

class CSliderEx : public CSliderUI {
  public:
    QString GetClass() const override { return QStringLiteral("SliderExUI"); }
    void DoPaint(QPainter& painter) override;
};

}  // namespace orvane
