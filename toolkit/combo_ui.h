// CComboUI: a drop-down choice. Its items are list label elements (from the layout or
// added by the program); a click opens the list; choosing an item sends "itemselect".
#pragma once

#include "toolkit/container_ui.h"
#include "toolkit/list_item.h"

namespace orvane {

class CComboUI : public CContainerUI, public IListOwnerUI {
  public:
    CComboUI();
    QString GetClass() const override { return QStringLiteral("ComboUI"); }
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void LayoutChildren() override;

    int GetCurSel() const { return curSel_; }
    bool SelectItem(int index, bool notify = true) override;
    int GetItemIndexOf(IListItemUI* item) const override;
    // The text of the selected item; empty when none is.
    QString GetSelectedText() const;
    // Opens the list under the combo (the user's click does the same).
    void ShowDropDown();

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    int curSel_ = -1;
};

}  // namespace orvane
