/*
 * Maps a scroll position to a thumb rectangle and mouse input back to a position. Painting, hit
 * testing and dragging all use ThumbRect, so what is seen is what can be grabbed. User input goes
 * through ScrollOwnerTo, which moves the thumb and then the owner.
 */
#include "toolkit/scroll_bar_ui.h"

#include <QMouseEvent>
#include <QPainter>

#include "toolkit/container_ui.h"

namespace orvane {

namespace {

// A thumb never gets shorter than this, so it stays easy to grab in a long list.
constexpr int kMinThumbHeight = 16;

}  // namespace

void CScrollBarUI::SetScrollRange(int range, int page) {
    range_ = qMax(0, range);
    page_ = qMax(0, page);
    // A shrunken range can leave the old position past its end.
    pos_ = qBound(0, pos_, range_);
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
    pos = qBound(0, pos, range_);
    if (pos == pos_)
        return;
    pos_ = pos;
    Invalidate();
}

QRect CScrollBarUI::ThumbRect() const {
    const int track = height();
    // With nothing to scroll the thumb fills the track.
    if (range_ <= 0 || track <= 0)
        return QRect(0, 0, width(), track);
    const int total = range_ + page_;
    // The thumb takes the visible share of the content: track 200, range 300 and page 100 give 200
    // * 100 / 400 = 50. The lower bound is itself capped by the track, so qBound gets ordered
    // limits on a very short bar.
    const int thumb =
        qBound(qMin(kMinThumbHeight, track), int(int64_t(track) * page_ / total), track);
    // Position 150 of 300 puts that thumb at 150 * 150 / 300 = 75. The products are 64-bit because
    // long content could overflow an int.
    const int top = int(int64_t(track - thumb) * pos_ / range_);
    return QRect(0, top, width(), thumb);
}

void CScrollBarUI::PaintStatusImage(QPainter& painter) {
    const QRect thumb = ThumbRect();
    if (dragging_ && DrawImageAttr(painter, QStringLiteral("thumbpushedimage"), thumb))
        return;
    if ((dragging_ || IsHot()) && DrawImageAttr(painter, QStringLiteral("thumbhotimage"), thumb))
        return;
    if (DrawImageAttr(painter, QStringLiteral("thumbnormalimage"), thumb))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(IsHot() || dragging_ ? QColor(0xFF9CA3AF) : QColor(0xFFD1D5DB));
    const qreal radius = qMin(thumb.width(), thumb.height()) / 2.0;
    painter.drawRoundedRect(QRectF(thumb).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.restore();
}

void CScrollBarUI::ScrollOwnerTo(int pos) {
    SetScrollPos(pos);
    // Passes on the clamped position, not the requested one.
    if (owner_ != nullptr)
        owner_->SetScrollPos(pos_);
}

void CScrollBarUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || range_ <= 0)
        return;
    const int y = event->position().toPoint().y();
    const QRect thumb = ThumbRect();
    if (y < thumb.top()) {
        ScrollOwnerTo(pos_ - page_);
    } else if (y > thumb.bottom()) {
        ScrollOwnerTo(pos_ + page_);
    } else {
        dragging_ = true;
        dragStartY_ = y;
        dragStartPos_ = pos_;
        Invalidate();
    }
}

void CScrollBarUI::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragging_)
        return;
    // The thumb follows the pointer: its free travel stands for the whole range.
    const int travel = height() - ThumbRect().height();
    if (travel <= 0)
        return;
    const int dy = event->position().toPoint().y() - dragStartY_;
    // Counted from where the drag began, so rounding does not build up over many moves. With
    // travel 150 and range 300, 10 pixels scroll by 20.
    ScrollOwnerTo(dragStartPos_ + int(int64_t(dy) * range_ / travel));
}

void CScrollBarUI::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        Invalidate();
    }
}

}  // namespace orvane
