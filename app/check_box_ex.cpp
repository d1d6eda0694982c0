/*
 * Both state images get their fade anew in every paint, before the base class draws them.
 */
#include "app/check_box_ex.h"

namespace orvane {

void CCheckBoxEx::DoPaint(QPainter& painter) {
    const int fade = IsEnabled() ? 255 : 100;
    SetImageFade(QStringLiteral("normalimage"), fade);
    SetImageFade(QStringLiteral("selectedimage"), fade);
    CCheckBoxUI::DoPaint(painter);
}

}  // namespace orvane
