// CScrollBarUI: the vertical scroll bar of a scrolling container, drawn from the skin's
// images (track: bkcolor / bkimage, thumb: thumbnormalimage, thumbhotimage,
// thumbpushedimage; width from "width") or as a plain grey thumb when the skin names none.
// Dragging the thumb or pressing the track scrolls its container.
#pragma once

#include "toolkit/control_ui.h"

namespace orvane {

class CContainerUI;

class CScrollBarUI : public CControlUI {
  public:
    // Used when the skin gives no width.
    static constexpr int kDefaultWidth = 8;

    QString GetClass() const override { return QStringLiteral("ScrollBarUI"); }

    // The container it scrolls; null for a bar that only carries a look.
    void SetOwner(CContainerUI* owner) { owner_ = owner; }
    // `range`: how far the content can move; `page`: the height of what is seen at once.
    void SetScrollRange(int range, int page);
    int GetScrollRange() const { return range_; }
    int GetScrollPos() const { return pos_; }
    // Moves the thumb only; the owner moves its content.
    void SetScrollPos(int pos);
    // In the bar's coordinates.
    QRect ThumbRect() const;

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void ScrollOwnerTo(int pos);

    CContainerUI* owner_ = nullptr;
    int range_ = 0;
    int page_ = 0;
    int pos_ = 0;
    bool dragging_ = false;
    int dragStartY_ = 0;
    int dragStartPos_ = 0;
};

}  // namespace orvane
