// CButtonUI: a label that is clicked. Images per state (normalimage, hotimage, pushedimage,
// disabledimage, focusedimage), text colours per state; a press and release inside sends
// "click".
#pragma once

#include "toolkit/label_ui.h"

namespace orvane {

class CButtonUI : public CLabelUI {
  public:
    CButtonUI();
    QString GetClass() const override { return QStringLiteral("ButtonUI"); }
    // What a click does: sends "click". False when the control takes no input.
    virtual bool Activate();

  protected:
    void PaintStatusImage(QPainter& painter) override;
    QColor TextColor() const override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace orvane
