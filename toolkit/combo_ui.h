// CComboUI: a drop-down choice. Its items are list label elements (from the layout or
// added by the program); a click opens the list (CComboWnd); choosing an item sends
// "itemselect". Skin attributes of the list: "dropboxsize" (width, height; 0 takes the
// combo's width and 150), "dropbox" (an attribute list for the list's layout),
// "itemhotbkcolor" and "itemselectedbkcolor".
#pragma once

#include <QPointer>
#include <QSize>

#include "toolkit/container_ui.h"
#include "toolkit/list_item.h"

namespace orvane {

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
  public:
    CComboUI();
    ~CComboUI() override;
    QString GetClass() const override { return QStringLiteral("ComboUI"); }
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void LayoutChildren() override;

    int GetCurSel() const { return curSel_; }
    bool SelectItem(int index, bool notify = true) override;
    int GetItemIndexOf(IListItemUI* item) const override;
    // The text of the selected item; empty when none is.
    QString GetSelectedText() const;
    // Whether the selected item's text is shown whole in the combo's current size.
    bool TextFits() const;
    // Opens the list under the combo (the user's click does the same); closes it when it
    // is open.
    void ShowDropDown();
    // The open list, or null.
    CComboWnd* GetDropDown() const;
    void SetAttribute(const QString& name, const QString& value) override;
    QSize GetDropBoxSize() const { return dropBoxSize_; }
    QString GetDropBoxAttributes() const { return dropBoxAttributes_; }

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // Where the selected text is drawn: left of the arrow.
    QRect TextRect() const;
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    int curSel_ = -1;
    QSize dropBoxSize_;
    QString dropBoxAttributes_;
    QPointer<CComboWnd> dropDown_;
};

}  // namespace orvane
