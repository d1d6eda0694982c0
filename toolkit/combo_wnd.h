// CComboWnd: the drop-down list of a combo. One row per item of the combo, each drawn with
// the item's own look over the hot or selected row's colour, in a scrolling layout under the
// combo (above it when there is no room below). A click on a row or Enter picks the row,
// which selects the item in the combo; Esc, a click elsewhere and another program taking
// the focus close the list without a change. It deletes itself when closed.
#pragma once

#include <QPointer>

#include "toolkit/window_wnd.h"

namespace orvane {

class CComboUI;
class CVerticalLayoutUI;

class CComboWnd : public CWindowWnd {
  public:
    // Height of a row whose item has none of its own.
    static constexpr int kDefaultRowHeight = 24;
    // Height of the list when the combo's "dropboxsize" gives none.
    static constexpr int kDefaultDropHeight = 150;

    explicit CComboWnd(CComboUI* owner);

    // Places the list for the combo's items and shows it, the selected item highlighted.
    void Open();
    // The row the keys act on (hot under the pointer, or moved with the arrow keys).
    int HotIndex() const { return hot_; }
    void SetHotIndex(int index);
    // Selects row `index` in the combo (sending "itemselect") and closes the list.
    void Pick(int index);
    CVerticalLayoutUI* Layout() const { return layout_; }
    CComboUI* Owner() const { return owner_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void ScrollIntoView(int index);

    QPointer<CComboUI> owner_;
    CVerticalLayoutUI* layout_ = nullptr;
    int hot_ = -1;
};

}  // namespace orvane
