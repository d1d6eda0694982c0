// CListContainerElementUI: a list item that holds controls of its own (a row built from an
// item layout). A click on the row selects it in its list.
#pragma once

#include "toolkit/container_ui.h"
#include "toolkit/list_item.h"

namespace orvane {

class CListContainerElementUI : public CContainerUI, public IListItemUI {
  public:
    QString GetClass() const override { return QStringLiteral("ListContainerElementUI"); }
    CControlUI* AsControl() override { return this; }
    void SetItemSelected(bool selected) override;
    void SetOwner(IListOwnerUI* owner) { owner_ = owner; }

  protected:
    void PaintBkColor(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    IListOwnerUI* owner_ = nullptr;
};

}  // namespace orvane
