/*
 * Turns mouse events into the button's look and its notifications. The handlers keep two flags,
 * pushed_ and hot_, and ask for a repaint when they change them; painting and text colour read the
 * same flags. A click needs a left press that was accepted and a release inside the button.
 */
#include "toolkit/button_ui.h"

#include <QMouseEvent>

namespace orvane {

CButtonUI::CButtonUI() {
    flags_ = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
}

bool CButtonUI::Activate() {
    if (!AcceptsInput())
        return false;
    SendNotify(notify::kClick);
    return true;
}

// Tries the images from the most specific state down. A false from DrawImageAttr moves on to the
// next, so a pressed button with no pushed image can still show the hot one.
void CButtonUI::PaintStatusImage(QPainter& painter) {
    if (!IsEnabled() && DrawImageAttr(painter, QStringLiteral("disabledimage")))
        return;
    if (IsEnabled() && pushed_ && DrawImageAttr(painter, QStringLiteral("pushedimage")))
        return;
    if (IsEnabled() && hot_ && DrawImageAttr(painter, QStringLiteral("hotimage")))
        return;
    if (hasFocus() && DrawImageAttr(painter, QStringLiteral("focusedimage")))
        return;
    DrawImageAttr(painter, QStringLiteral("normalimage"));
}

QColor CButtonUI::TextColor() const {
    if (IsEnabled()) {
        const QColor pushed = GetColor(QStringLiteral("pushedtextcolor"));
        if (pushed_ && pushed.isValid())
            return pushed;
        const QColor hot = GetColor(QStringLiteral("hottextcolor"));
        if (hot_ && hot.isValid())
            return hot;
    }
    return CLabelUI::TextColor();
}

void CButtonUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !AcceptsInput()) {
        event->accept();
        return;
    }
    pushed_ = true;
    Invalidate();
    event->accept();
}

void CButtonUI::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (hot_ != inside) {
        hot_ = inside;
        Invalidate();
    }
    event->accept();
}

void CButtonUI::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !pushed_)
        return;
    // Cleared before Activate, so whatever the click sets off finds the button up. A release
    // outside ends the press without a click.
    pushed_ = false;
    Invalidate();
    if (rect().contains(event->position().toPoint()))
        Activate();
}

void CButtonUI::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press too, so fast clicks all count.
    mousePressEvent(event);
    // This goes out at the second press; the release that follows still sends its own click.
    if (AcceptsInput())
        SendNotify(QStringLiteral("dbclick"));
}

}  // namespace orvane
