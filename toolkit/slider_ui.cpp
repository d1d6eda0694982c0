/*
 * Converts between a value in [min, max] and the thumb's x position. The setters keep the limits
 * ordered and the value inside them without notifying. Mouse and wheel input go through SetByUser,
 * which notifies when the value really changes.
 */
#include "toolkit/slider_ui.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "toolkit/attribute_list.h"

namespace orvane {

void CSliderUI::SetAttribute(const QString& name, const QString& value) {
    // Attributes apply in the order given, and a value is clamped to the limits set so far: 150
    // given before a max of 200 ends at the default 100. A size that cannot be parsed keeps the
    // current one.
    if (name == u"min")
        SetMinValue(value.toInt());
    else if (name == u"max")
        SetMaxValue(value.toInt());
    else if (name == u"value")
        SetValue(value.toInt());
    else if (name == u"step")
        step_ = qMax(1, value.toInt());
    else if (name == u"thumbsize")
        thumb_ = ParseSize(value).value_or(thumb_);
    else
        CControlUI::SetAttribute(name, value);
}

void CSliderUI::SetMinValue(int value) {
    min_ = value;
    // Pushes max up with min, as qBound needs ordered limits.
    if (max_ < min_)
        max_ = min_;
    SetValue(value_);
}

void CSliderUI::SetMaxValue(int value) {
    max_ = qMax(value, min_);
    SetValue(value_);
}

void CSliderUI::SetValue(int value) {
    value = qBound(min_, value, max_);
    if (value_ == value)
        return;
    value_ = value;
    Invalidate();
}

QRect CSliderUI::GetThumbRect() const {
    const int span = qMax(0, width() - thumb_.width());
    const int range = max_ - min_;
    // Width 110 and a thumb of 10 leave a span of 100, so 25 in 0..50 sits at x = 50. Equal limits
    // pin the thumb left and avoid a division by zero.
    const int x = range > 0 ? span * (value_ - min_) / range : 0;
    return QRect(x, (height() - thumb_.height()) / 2, thumb_.width(), thumb_.height());
}

int CSliderUI::ValueAt(int x) const {
    const int span = qMax(1, width() - thumb_.width());
    // The pointer aims at the thumb's middle. In the same example x = 55 gives offset 50 and (50 *
    // 50 + 50) / 100 = 25; adding half the span rounds to the nearest value.
    const int offset = qBound(0, x - thumb_.width() / 2, span);
    return min_ + int((qint64(offset) * (max_ - min_) + span / 2) / span);
}

void CSliderUI::SetByUser(int value) {
    // Clamped before comparing, so pushing past an end sends no notification.
    value = qBound(min_, value, max_);
    if (value == value_)
        return;
    SetValue(value);
    SendNotify(notify::kValueChanged);
}

void CSliderUI::PaintStatusImage(QPainter& painter) {
    const QRect thumb = GetThumbRect();
    QRect filled = rect();
    // The filled part ends under the thumb's middle, leaving no gap beside it.
    filled.setRight(thumb.center().x());
    if (filled.width() > 0)
        DrawImageAttr(painter, QStringLiteral("foreimage"), filled);
    if (IsEnabled() && pushed_ && DrawImageAttr(painter, QStringLiteral("thumbpushedimage"), thumb))
        return;
    if (IsEnabled() && hot_ && DrawImageAttr(painter, QStringLiteral("thumbhotimage"), thumb))
        return;
    DrawImageAttr(painter, QStringLiteral("thumbimage"), thumb);
}

void CSliderUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !AcceptsInput())
        return;
    pushed_ = true;
    SetByUser(ValueAt(event->position().toPoint().x()));
}

void CSliderUI::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (pushed_)
        SetByUser(ValueAt(event->position().toPoint().x()));
}

void CSliderUI::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    pushed_ = false;
    Invalidate();
}

void CSliderUI::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (AcceptsInput())
        SetByUser(value_ + (event->angleDelta().y() > 0 ? step_ : -step_));
}

}  // namespace orvane
