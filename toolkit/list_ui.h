// CListUI: a vertical, scrollable list of items (list label or list container elements) with
// one selected item; selecting one sends "itemselect" (wParam new index, lParam previous).
#pragma once

#include "toolkit/list_item.h"
#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
  public:
    CListUI();
    QString GetClass() const override { return QStringLiteral("ListUI"); }
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void SetAttribute(const QString& name, const QString& value) override;

    int GetCurSel() const { return curSel_; }
    bool SelectItem(int index, bool notify = true) override;
    int GetItemIndexOf(IListItemUI* item) const override;

  private:
    int curSel_ = -1;
};

}  // namespace orvane
