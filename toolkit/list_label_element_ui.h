// CListLabelElementUI: a one-line text item of a list or a combo.
#pragma once

#include "toolkit/label_ui.h"
#include "toolkit/list_item.h"

namespace orvane {

class CListLabelElementUI : public CLabelUI, public IListItemUI {
  public:
    QString GetClass() const override { return QStringLiteral("ListLabelElementUI"); }
    CControlUI* AsControl() override { return this; }
    void SetItemSelected(bool selected) override;
    // The list or combo it belongs to (set when it is added).
    void SetOwner(IListOwnerUI* owner) { owner_ = owner; }

  protected:
    void PaintBkColor(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    IListOwnerUI* owner_ = nullptr;
};

}  // namespace orvane
