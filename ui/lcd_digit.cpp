#include "ui/lcd_digit.h"

#include "toolkit/draw_info.h"
#include "toolkit/render_engine.h"

namespace orvane {

void CLCDDigit::SetValue(int digit) {
    if (digit < 0 || digit > 9 || digit == value_)
        return;
    value_ = digit;
    ++repaints_;
    Invalidate();
}

void CLCDDigit::SetImage(std::shared_ptr<const TDrawInfo> image) {
    image_ = std::move(image);
    Invalidate();
}

void CLCDDigit::DoPaint(QPainter& painter) {
    // The layout's own background image is not drawn: the digit is the picture.
    if (image_ == nullptr)
        return;
    TDrawInfo cell = *image_;
    cell.source = QRect(16 * value_, 0, 16, 22);
    cell.dest = QRect(0, 5, 16, 22);
    CRenderEngine::DrawImage(painter, rect(), cell);
}

}  // namespace orvane
