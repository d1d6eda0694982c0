/*
 * Lends existing controls to a drop-down and puts them back where they were. Show records each
 * row's container and index before moving it into the layout; closing or destroying the window
 * replays that record and empties it. While the window is shown, an event filter on the whole
 * application looks for presses outside it. Keys that do not close the list are passed on to the
 * anchor.
 */
#include "ui/pop_list_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "toolkit/container_ui.h"
#include "toolkit/popup_place.h"
#include "toolkit/vertical_layout_ui.h"

namespace orvane {

CPopListWnd::CPopListWnd() : CWindowWnd(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    layout_ = new CVerticalLayoutUI;
    layout_->SetManager(&Manager(), nullptr);
    // As a child widget the layout is deleted with this window, so the raw pointer needs no
    // delete.
    layout_->setParent(this);
    Manager().AttachDialog(layout_);
    // The rows belong to their panel: the layout never destroys them.
    layout_->SetAutoDestroy(false);
    layout_->SetInset(QMargins(1, 8, 1, 1));
    layout_->SetColor(QStringLiteral("bkcolor"), QColor(0xFFFFFFFF));
    layout_->SetBorderSize(0);
    layout_->EnableScrollBar(true);
    layout_->show();
    CloseOnDeactivation();
}

CPopListWnd::~CPopListWnd() {
    // Covers a list destroyed without a closeEvent. After a normal close the record is already
    // empty and this does nothing.
    GiveRowsBack();
}

bool CPopListWnd::Show(CControlUI* anchor, const std::vector<CControlUI*>& rows,
                       const QString& attributes, int extraWidth, int extraHeight,
                       CPaintManagerUI* callerManager, const QRect& rect) {
    anchor_ = anchor;
    QRect base;
    if (anchor != nullptr) {
        base = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        if (anchor->GetManager() != nullptr) {
            const QString defaults =
                anchor->GetManager()->GetDefaultAttributeList(QStringLiteral("VerticalLayout"));
            // The skin's defaults go on before the caller's attributes, so that the caller's can
            // override them.
            if (!defaults.isEmpty())
                layout_->ApplyAttributeList(defaults);
        }
    } else if (callerManager != nullptr && callerManager->GetPaintWindow() != nullptr) {
        base = QRect(callerManager->GetPaintWindow()->mapToGlobal(rect.topLeft()), rect.size());
    } else {
        return false;
    }
    QSize content;
    if (!rows.empty() && rows.front() != nullptr) {
        // The first row's fixed size stands for all: three rows led by one of 200 x 30, with
        // extras of 2 and 10, make a window of 202 x 100.
        content =
            QSize(rows.front()->GetFixedWidth(), int(rows.size()) * rows.front()->GetFixedHeight());
    }
    const QSize size(content.width() + extraWidth, content.height() + extraHeight);
    setGeometry(PlacePopup(base, size, WorkAreaAt(base), PopupOverflow::kPinToWorkBottom));
    layout_->SetItemRect(QRect(QPoint(0, 0), size));
    if (!attributes.isEmpty())
        layout_->ApplyAttributeList(attributes);
    // Every row's place is noted before any moves, so that they go back in order.
    for (CControlUI* row : rows) {
        if (row == nullptr)
            continue;
        auto* home = dynamic_cast<CContainerUI*>(row->parentWidget());
        // A row outside any container is noted with index -1; on return it is only taken out of
        // the layout.
        rows_.push_back({row, home, home != nullptr ? home->GetItemIndex(row) : -1});
    }
    for (const Row& row : rows_)
        layout_->Add(row.control);
    return true;
}

void CPopListWnd::GiveRowsBack() {
    // Lowest index first, so each place exists again when its row arrives. With B and C borrowed
    // from A B C D, B goes in at 1 and C at 2; the other way round would give A B D C.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return a.index < b.index; });
    for (const Row& row : rows_) {
        // The pointers clear themselves when a control is destroyed, so a row or container that
        // went away meanwhile is skipped.
        if (row.control.isNull())
            continue;
        layout_->Remove(row.control, true);
        if (auto* home = dynamic_cast<CContainerUI*>(row.home.data()))
            home->AddAt(row.control, qMin(row.index, home->GetCount()));
    }
    rows_.clear();
}

bool CPopListWnd::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees events of objects that are not widgets too; this test makes the cast to
    // QWidget below valid.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !isVisible())
        return false;
    // While the list is open the pointer is grabbed, so presses elsewhere arrive here too;
    // their place tells them apart.
    const auto* press = static_cast<QMouseEvent*>(event);
    const bool ours = static_cast<QWidget*>(watched)->window() == this;
    if (!ours || !frameGeometry().contains(press->globalPosition().toPoint())) {
        // Closed after the press is delivered, so the press still reaches what was clicked.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    // The press is never swallowed, whether or not it closes the list.
    return false;
}

void CPopListWnd::showEvent(QShowEvent* event) {
    CWindowWnd::showEvent(event);
    qApp->installEventFilter(this);
}

void CPopListWnd::closeEvent(QCloseEvent* event) {
    qApp->removeEventFilter(this);
    GiveRowsBack();
    if (focusAnchor_ && !anchor_.isNull())
        anchor_->setFocus();
    event->accept();
}

void CPopListWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            close();
            return;
        default:
            // Other keys belong to the control that opened the list.
            if (!anchor_.isNull()) {
                // A new event on the stack, since sendEvent delivers at once and does not take
                // ownership.
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
                QCoreApplication::sendEvent(anchor_, &copy);
            }
            event->accept();
            return;
    }
}

}  // namespace orvane
