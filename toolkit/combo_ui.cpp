#include "toolkit/combo_ui.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "toolkit/list_label_element_ui.h"
#include "toolkit/render_engine.h"

namespace orvane {

CComboUI::CComboUI() = default;

bool CComboUI::AddAt(CControlUI* control, int index) {
    auto* item = dynamic_cast<CListLabelElementUI*>(control);
    if (item == nullptr || !CContainerUI::AddAt(control, index))
        return false;
    item->SetOwner(this);
    if (curSel_ >= index)
        ++curSel_;
    return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy) {
    const int index = GetItemIndex(control);
    if (index < 0)
        return false;
    if (auto* item = dynamic_cast<CListLabelElementUI*>(control))
        item->SetOwner(nullptr);
    if (index == curSel_)
        curSel_ = -1;
    else if (index < curSel_)
        --curSel_;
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
    if (index == curSel_)
        return true;
    const int previous = curSel_;
    if (auto* old = dynamic_cast<IListItemUI*>(GetItemAt(previous)))
        old->SetItemSelected(false);
    if (index < 0) {
        curSel_ = -1;
        Invalidate();
        return false;
    }
    auto* item = dynamic_cast<IListItemUI*>(GetItemAt(index));
    if (item == nullptr)
        return false;
    item->SetItemSelected(true);
    curSel_ = index;
    Invalidate();
    if (notify)
        SendNotify(notify::kItemSelect, uintptr_t(index), previous);
    return true;
}

QString CComboUI::GetSelectedText() const {
    const CControlUI* item = GetItemAt(curSel_);
    return item != nullptr ? item->GetText() : QString();
}

void CComboUI::ShowDropDown() {
    QMenu menu(this);
    menu.setMinimumWidth(width());
    for (int k = 0; k < GetCount(); ++k) {
        QAction* action = menu.addAction(GetItemAt(k)->GetText());
        action->setCheckable(true);
        action->setChecked(k == curSel_);
        action->setData(k);
    }
    if (QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height()))))
        SelectItem(chosen->data().toInt());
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
    CRenderEngine::DrawText(painter, rect().marginsRemoved(GetInset()).adjusted(6, 0, -20, 0),
                            GetSelectedText(), color, Font(),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
}

void CComboUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && AcceptsInput())
        ShowDropDown();
}

}  // namespace orvane
