/*
 * A text item that reports presses to its owner and repaints when the owner changes its selected
 * state.
 */
#include "toolkit/list_label_element_ui.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvane {

void CListLabelElementUI::SetItemSelected(bool selected) {
    IListItemUI::SetItemSelected(selected);
    Invalidate();
}

void CListLabelElementUI::PaintBkColor(QPainter& painter) {
    const QColor selected = GetColor(QStringLiteral("selectedbkcolor"));
    // Without a valid selectedbkcolor a selected item keeps its normal background.
    if (IsItemSelected() && selected.isValid()) {
        painter.fillRect(rect(), selected);
        return;
    }
    CLabelUI::PaintBkColor(painter);
}

void CListLabelElementUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The owner looks the index up at each press, so inserts and removals need no update here.
    if (owner_ != nullptr && AcceptsInput())
        owner_->SelectItem(owner_->GetItemIndexOf(this));
}

}  // namespace orvane
