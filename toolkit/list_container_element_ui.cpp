/*
 * Paints a list row by its state and passes a press on it to the owning list, which does the
 * selecting and calls back SetItemSelected.
 */
#include "toolkit/list_container_element_ui.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvane {

void CListContainerElementUI::SetItemSelected(bool selected) {
    IListItemUI::SetItemSelected(selected);
    Invalidate();
}

// Selected wins over hot, and a state whose colour is not set falls through to the next.
void CListContainerElementUI::PaintBkColor(QPainter& painter) {
    const QColor selected = GetColor(QStringLiteral("selectedbkcolor"));
    if (IsItemSelected() && selected.isValid()) {
        painter.fillRect(rect(), selected);
        return;
    }
    const QColor hot = GetColor(QStringLiteral("hotbkcolor"));
    if (IsHot() && hot.isValid()) {
        painter.fillRect(rect(), hot);
        return;
    }
    CContainerUI::PaintBkColor(painter);
}

void CListContainerElementUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A row outside a list has no owner, so a press on it selects nothing.
    if (owner_ != nullptr && AcceptsInput())
        owner_->SelectItem(owner_->GetItemIndexOf(this));
}

}  // namespace orvane
