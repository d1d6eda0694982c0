/*
 * Keeps the items and the selected index of a drop-down choice, and paints the selected item's
 * text. The items are children of the combo but stay hidden; the list window borrows them for
 * drawing and reports a choice through SelectItem. The selection is held as an index, so adding
 * and removing items has to correct it. The list window is tracked by a guarded pointer, which
 * turns null when the window is deleted.
 */
#include "toolkit/combo_ui.h"

#include <QMouseEvent>
#include <QPainter>

#include "toolkit/attribute_list.h"
#include "toolkit/combo_wnd.h"
#include "toolkit/list_label_element_ui.h"
#include "toolkit/render_engine.h"

namespace orvane {

CComboUI::CComboUI() = default;

CComboUI::~CComboUI() {
    // The open list draws this combo's items; it goes first.
    delete dropDown_.data();
}

void CComboUI::SetAttribute(const QString& name, const QString& value) {
    // A text that does not parse gives an invalid size of -1 by -1; the list window takes only
    // sizes above 0, so its defaults apply.
    if (name == u"dropboxsize")
        dropBoxSize_ = ParseSize(value).value_or(QSize());
    else if (name == u"dropbox")
        dropBoxAttributes_ = value;
    else
        CContainerUI::SetAttribute(name, value);
}

bool CComboUI::AddAt(CControlUI* control, int index) {
    auto* item = dynamic_cast<CListLabelElementUI*>(control);
    if (item == nullptr || !CContainerUI::AddAt(control, index))
        return false;
    item->SetOwner(this);
    SelectionAfterInsert(curSel_, index);
    return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy) {
    const int index = GetItemIndex(control);
    if (index < 0)
        return false;
    // The owner is cleared and the selection corrected before the base call, because that call may
    // delete the control.
    if (auto* item = dynamic_cast<CListLabelElementUI*>(control))
        item->SetOwner(nullptr);
    SelectionAfterRemove(curSel_, index);
    const bool removed = CContainerUI::Remove(control, doNotDestroy);
    Invalidate();
    return removed;
}

void CComboUI::LayoutChildren() {
    // The items live in the drop-down list, not inside the combo.
    for (CControlUI* item : items_)
        item->hide();
}

int CComboUI::GetItemIndexOf(IListItemUI* item) const {
    return item == nullptr ? -1 : GetItemIndex(item->AsControl());
}

bool CComboUI::SelectItem(int index, bool notify) {
    // Choosing the current item again counts as success but sends no notification.
    if (index == curSel_)
        return true;
    // Kept before the selection moves, since the notification carries both the new and the old
    // index.
    const int previous = curSel_;
    const bool selected = MoveItemSelection(*this, curSel_, index);
    Invalidate();
    if (!selected)
        return false;
    if (notify)
        SendNotify(notify::kItemSelect, uintptr_t(index), previous);
    return true;
}

QString CComboUI::GetSelectedText() const {
    // With no selection the index is -1, for which GetItemAt returns null.
    const CControlUI* item = GetItemAt(curSel_);
    return item != nullptr ? item->GetText() : QString();
}

CComboWnd* CComboUI::GetDropDown() const {
    return dropDown_.data();
}

void CComboUI::ShowDropDown() {
    if (dropDown_ != nullptr) {
        dropDown_->close();
        return;
    }
    dropDown_ = new CComboWnd(this);
    dropDown_->Open();
}

void CComboUI::PaintStatusImage(QPainter& painter) {
    if (!IsEnabled() && DrawImageAttr(painter, QStringLiteral("disabledimage")))
        return;
    if (IsEnabled() && pushed_ && DrawImageAttr(painter, QStringLiteral("pushedimage")))
        return;
    if (IsEnabled() && hot_ && DrawImageAttr(painter, QStringLiteral("hotimage")))
        return;
    DrawImageAttr(painter, QStringLiteral("normalimage"));
}

void CComboUI::PaintText(QPainter& painter) {
    QColor color =
        GetColor(IsEnabled() ? QStringLiteral("textcolor") : QStringLiteral("disabledtextcolor"));
    if (!color.isValid())
        color = IsEnabled() ? QColor(0xFF1F2937) : QColor(0xFF9CA3AF);
    CRenderEngine::DrawText(painter, TextRect(), GetSelectedText(), color, Font(), kTextFlags);
}

QRect CComboUI::TextRect() const {
    // Leaves 6 pixels on the left and 20 on the right: a combo 120 wide with no inset has 94 for
    // its text. TextFits measures against this same rectangle and the same flags as the painting,
    // so change them together.
    return rect().marginsRemoved(GetInset()).adjusted(6, 0, -20, 0);
}

bool CComboUI::TextFits() const {
    return CRenderEngine::TextFits(TextRect(), GetSelectedText(), Font(), kTextFlags);
}

void CComboUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && AcceptsInput())
        ShowDropDown();
}

}  // namespace orvane
