#include "app/slider_ex.h"

namespace orvane {

void CSliderEx::DoPaint(QPainter& painter) {
    const bool enabled = IsEnabled();
    SetImageFade(QStringLiteral("bkimage"), enabled ? 255 : 128);
    // The filled part too: a full, bright track would read as a live control.
    SetImageFade(QStringLiteral("foreimage"), enabled ? 255 : 128);
    SetImageFade(QStringLiteral("thumbimage"), enabled ? 255 : 100);
    CSliderUI::DoPaint(painter);
}

}  // namespace orvane
