/*
 * Shows a combo's items in a popup window and hands the user's choice back to the combo. The
 * constructor prepares an empty layout, and Open fills it with one row per item, sizes and places
 * the window and shows it. Open adds rows without removing earlier ones, so it is meant to run
 * once per window. Mouse and keyboard move the same hot index, which the rows read back when they
 * paint, and both choose through Pick, which closes the window before the combo selects the item.
 */
#include "toolkit/combo_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "toolkit/combo_ui.h"
#include "toolkit/list_item.h"
#include "toolkit/popup_place.h"
#include "toolkit/vertical_layout_ui.h"

namespace orvane {

namespace {

const QColor kHotRow(0xFFE5E7EB);
const QColor kSelectedRow(0xFFDBEAFE);

// One row of the list: it shows a combo item without taking it out of the combo, so the
// item keeps its owner, its index and its look.
class CComboRowUI : public CControlUI {
  public:
    CComboRowUI(CComboWnd* window, CControlUI* item, int index)
        : window_(window), item_(item), index_(index) {}

    void DoPaint(QPainter& painter) override {
        CComboUI* owner = window_->Owner();
        auto* listItem = dynamic_cast<IListItemUI*>(item_.data());
        // Stays invalid for a row that is neither hot nor selected, so the layout's own background
        // shows through. Hot is tested first and wins on the selected row.
        QColor back;
        if (index_ == window_->HotIndex())
            back = ColorOf(owner, QStringLiteral("itemhotbkcolor"), kHotRow);
        else if (listItem != nullptr && listItem->IsItemSelected())
            back = ColorOf(owner, QStringLiteral("itemselectedbkcolor"), kSelectedRow);
        if (back.isValid())
            painter.fillRect(rect(), back);
        if (item_ != nullptr) {
            // The item is hidden inside the combo; it draws itself at the row's size here.
            item_->resize(size());
            item_->DoPaint(painter);
        }
    }

  protected:
    void enterEvent(QEnterEvent*) override { window_->SetHotIndex(index_); }
    // Accepting every button keeps the press from going on to the window's own handler; only the
    // left one picks, already on the press.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton)
            window_->Pick(index_);
    }

  private:
    static QColor ColorOf(const CComboUI* owner, const QString& name, const QColor& fallback) {
        const QColor color = owner != nullptr ? owner->GetColor(name) : QColor();
        return color.isValid() ? color : fallback;
    }

    CComboWnd* window_;
    // Becomes null if the combo's item is destroyed while the list is open; the row then paints
    // only its background.
    QPointer<CControlUI> item_;
    int index_;
};

}  // namespace

CComboWnd::CComboWnd(CComboUI* owner)
    : CWindowWnd(nullptr, Qt::Popup | Qt::FramelessWindowHint), owner_(owner) {
    // close() also schedules the window's deletion, so it has to live on the heap, and its holders
    // need a pointer that notices the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    layout_ = new CVerticalLayoutUI;
    layout_->SetManager(&Manager(), nullptr);
    layout_->setParent(this);
    Manager().AttachDialog(layout_);
    layout_->SetInset(QMargins(1, 1, 1, 1));
    layout_->SetColor(QStringLiteral("bkcolor"), QColor(0xFFFFFFFF));
    layout_->SetColor(QStringLiteral("bordercolor"), QColor(0xFFD1D5DB));
    layout_->SetBorderSize(1);
    layout_->EnableScrollBar(true);
    layout_->show();
    CloseOnDeactivation();
}

void CComboWnd::Open() {
    if (owner_ == nullptr)
        return;
    // Applied before the inset is read below, so the height is computed from the inset these
    // attributes leave.
    if (!owner_->GetDropBoxAttributes().isEmpty())
        layout_->ApplyAttributeList(owner_->GetDropBoxAttributes());
    int content = 0;
    for (int k = 0; k < owner_->GetCount(); ++k) {
        CControlUI* item = owner_->GetItemAt(k);
        const int height = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : kDefaultRowHeight;
        auto* row = new CComboRowUI(this, item, k);
        row->SetFixedHeight(height);
        layout_->Add(row);
        content += height;
    }
    const QMargins inset = layout_->GetInset();
    // The height is that of the rows plus the inset, capped by the box. Five rows of 30 with an
    // inset of 1 need 152: a box height of 200 gives 152, one of 100 gives 100 and the list
    // scrolls.
    const QSize box = owner_->GetDropBoxSize();
    const QSize size(box.width() > 0 ? box.width() : owner_->width(),
                     qMin(content + inset.top() + inset.bottom(),
                          box.height() > 0 ? box.height() : kDefaultDropHeight));
    const QRect anchor(owner_->mapToGlobal(QPoint(0, 0)), owner_->size());
    setGeometry(PlacePopup(anchor, size, WorkAreaAt(anchor), PopupOverflow::kAboveAnchor));
    layout_->SetItemRect(QRect(QPoint(0, 0), size));
    // Needs the rows added, since an index beyond their count is ignored; the scrolling after it
    // needs the geometry set by SetItemRect.
    SetHotIndex(owner_->GetCurSel());
    ScrollIntoView(hot_);
    show();
}

// -1 is accepted and means no hot row. An unchanged index returns early, which saves a repaint.
void CComboWnd::SetHotIndex(int index) {
    if (index < -1 || index >= layout_->GetCount() || index == hot_)
        return;
    hot_ = index;
    layout_->update();
}

void CComboWnd::Pick(int index) {
    // Closed first: what the selection sets off (a message box, a settings write) happens
    // with the list gone.
    const QPointer<CComboUI> owner = owner_;
    close();
    if (owner != nullptr && index >= 0)
        owner->SelectItem(index);
}

void CComboWnd::ScrollIntoView(int index) {
    const CControlUI* row = layout_->GetItemAt(index);
    if (row == nullptr)
        return;
    const QMargins inset = layout_->GetInset();
    const int page = layout_->height() - inset.top() - inset.bottom();
    // A row's geometry moves with the scrolling, so adding the position back gives its place in
    // the content. With a page of 98, a row of 30 at 120 ends at 150, and the position becomes 52,
    // just enough to show it whole.
    const int top = row->geometry().top() - inset.top() + layout_->GetScrollPos();
    int pos = layout_->GetScrollPos();
    if (top < pos)
        pos = top;
    else if (top + row->height() > pos + page)
        pos = top + row->height() - page;
    layout_->SetScrollPos(pos);
}

void CComboWnd::keyPressEvent(QKeyEvent* event) {
    // -1 for an empty list: Down, Home and End then ask for -1, and Up asks for 0, which
    // SetHotIndex rejects.
    const int last = layout_->GetCount() - 1;
    switch (event->key()) {
        case Qt::Key_Up:
            SetHotIndex(qMax(0, hot_ - 1));
            break;
        case Qt::Key_Down:
            SetHotIndex(qMin(last, hot_ + 1));
            break;
        case Qt::Key_Home:
            SetHotIndex(qMin(0, last));
            break;
        case Qt::Key_End:
            SetHotIndex(last);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (hot_ >= 0)
                Pick(hot_);
            else
                close();
            return;
        case Qt::Key_Escape:
            close();
            return;
        default:
            event->ignore();
            return;
    }
    ScrollIntoView(hot_);
    event->accept();
}

void CComboWnd::mousePressEvent(QMouseEvent* event) {
    // While the list is open every press comes here; one outside it closes the list.
    if (!rect().contains(event->position().toPoint())) {
        // A press on the combo itself only closes the list; replayed, it would open it again.
        if (owner_ != nullptr && QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size())
                                     .contains(event->globalPosition().toPoint()))
            setAttribute(Qt::WA_NoMouseReplay);
        event->accept();
        close();
        return;
    }
    CWindowWnd::mousePressEvent(event);
}

}  // namespace orvane
