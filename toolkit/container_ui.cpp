/*
 * Holds child controls in order, places them, and scrolls them when a vertical bar is enabled.
 * Changes to the children, inset, padding or scroll position end in the virtual LayoutChildren,
 * which derived layouts replace. A scrolling layout places children in content coordinates through
 * PlaceChild and reports its total height to SetContentHeight, which settles the scroll position
 * and the bar and may run the layout again. The item list and Qt's parent links describe the same
 * children, so the two must change together. The scroll bar is a child widget but not an item.
 */
#include "toolkit/container_ui.h"

#include <QWheelEvent>

#include "toolkit/attribute_list.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/scroll_bar_ui.h"

namespace orvane {

CContainerUI::~CContainerUI() {
    // Children that are not ours must survive the container.
    if (!autoDestroy_) {
        // Taking away the Qt parent keeps the QWidget destructor from deleting them. Detach leaves
        // items_ alone, so the loop stays valid.
        for (CControlUI* control : items_)
            Detach(control);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    CControlUI::SetManager(manager, parent, init);
    for (CControlUI* control : items_)
        control->SetManager(manager, this, init);
    if (vbar_ != nullptr) {
        vbar_->SetManager(manager, this, init);
        // A bar made before the container had a manager has no default look yet; this call applies
        // it now.
        VerticalScrollBar();
    }
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_[index];
}

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, int(items_.size()));
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // An index equal to the count appends. A control already in this container is refused, which
    // keeps each item in the list once.
    if (control == nullptr || index < 0 || index > items_.size() || items_.contains(control))
        return false;
    // The old container lets go without destroying, so the control is never listed in two places.
    if (auto* old = dynamic_cast<CContainerUI*>(control->parentWidget()))
        old->Remove(control, true);
    items_.insert(index, control);
    control->setParent(this);
    control->SetManager(GetManager(), this, true);
    // Setting a parent hides a widget in Qt, and Detach hides it too, so the control's own
    // visibility has to be put back.
    control->setVisible(control->IsVisible());
    if (!layoutHeld_)
        LayoutChildren();
    return true;
}

void CContainerUI::Detach(CControlUI* control) {
    control->SetManager(nullptr, nullptr, false);
    control->hide();
    control->setParent(nullptr);
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
    const qsizetype index = items_.indexOf(control);
    if (index < 0)
        return false;
    // Off the list before the delete, so the layout that follows does not touch a dead control.
    items_.removeAt(index);
    if (doNotDestroy || !autoDestroy_)
        Detach(control);
    else
        delete control;
    if (!layoutHeld_)
        LayoutChildren();
    return true;
}

void CContainerUI::RemoveAll() {
    // Goes through the virtual Remove, so a derived class can do its own bookkeeping for each
    // item. Hold the layout around it to avoid a layout per removal.
    while (!items_.isEmpty())
        Remove(items_.back());
}

void CContainerUI::HoldLayout(bool hold) {
    // A plain flag, not a count: the first release ends the hold and lays out at once. Adding and
    // removing respect it; setters such as SetInset lay out regardless.
    layoutHeld_ = hold;
    if (!hold)
        LayoutChildren();
}

void CContainerUI::SetInset(const QMargins& inset) {
    inset_ = inset;
    LayoutChildren();
}

void CContainerUI::SetChildPadding(int padding) {
    childPadding_ = padding;
    LayoutChildren();
}

void CContainerUI::EnableScrollBar(bool vertical) {
    vscroll_ = vertical;
    if (vertical)
        VerticalScrollBar();
    LayoutChildren();
}

CScrollBarUI* CContainerUI::VerticalScrollBar() {
    if (vbar_ == nullptr) {
        vbar_ = new CScrollBarUI;
        vbar_->setParent(this);
        vbar_->SetOwner(this);
        vbar_->SetManager(GetManager(), this, true);
        vbar_->hide();
    }
    // The window's default look comes once, as soon as there is a window to ask; what the
    // container's own attributes say afterwards wins.
    if (!vbarStyled_ && GetManager() != nullptr) {
        vbarStyled_ = true;
        const QString defaults =
            GetManager()->GetDefaultAttributeList(QStringLiteral("VScrollBar"));
        if (!defaults.isEmpty())
            vbar_->ApplyAttributeList(defaults);
    }
    return vbar_;
}

int CContainerUI::ScrollBarWidth() const {
    if (vbar_ == nullptr)
        return 0;
    return vbar_->GetFixedWidth() > 0 ? vbar_->GetFixedWidth() : CScrollBarUI::kDefaultWidth;
}

QRect CContainerUI::InnerRect() const {
    QRect inner = rect().marginsRemoved(inset_);
    if (vbarShown_)
        inner.setRight(inner.right() - ScrollBarWidth());
    return inner;
}

void CContainerUI::SetScrollPos(int y) {
    if (!vscroll_ || y == scrollY_)
        return;
    // Stored as given; SetContentHeight brings it into range when the layout reports its height.
    scrollY_ = y;
    LayoutChildren();
}

void CContainerUI::PlaceScrollBar() {
    if (vbar_ == nullptr)
        return;
    const QRect area = rect().marginsRemoved(inset_);
    const int width = ScrollBarWidth();
    // The inset area is used rather than InnerRect, which already leaves out the bar's strip.
    // QRect's right edge is inclusive, hence the +1: for an area from 0 to 199 and a bar 10 wide,
    // the bar starts at 190 and InnerRect ends at 189.
    vbar_->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    // The range is what does not fit: content of 500 in an area of 200 can scroll by 300.
    vbar_->SetScrollRange(qMax(0, contentHeight_ - area.height()), area.height());
    vbar_->SetScrollPos(scrollY_);
    vbar_->setVisible(vbarShown_);
    if (vbarShown_)
        vbar_->raise();
}

void CContainerUI::SetAttribute(const QString& name, const QString& value) {
    if (name == u"inset")
        SetInset(ParseMargins(value).value_or(QMargins()));
    else if (name == u"childpadding")
        SetChildPadding(value.toInt());
    else if (name == u"vscrollbar")
        EnableScrollBar(ParseBool(value));
    else if (name == u"vscrollbarstyle")
        VerticalScrollBar()->ApplyAttributeList(value);
    else
        CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::FindControlAt(const QPoint& point) {
    if (!IsVisible() || !rect().contains(point))
        return nullptr;
    // Later children are drawn on top, so they are asked first.
    for (qsizetype k = items_.size() - 1; k >= 0; --k) {
        CControlUI* child = items_[k];
        if (!child->IsVisible())
            continue;
        // The point is moved into the child's own coordinates before it is asked.
        if (CControlUI* found = child->FindControlAt(point - child->pos()))
            return found;
    }
    // A container with the mouse disabled is passed over itself, but its children can still be
    // found.
    return IsMouseEnabled() ? this : nullptr;
}

// True means the child has been dealt with and the caller must skip it. The position does not take
// scrollY_ into account, so a floating child stays put while the others scroll.
bool CContainerUI::PlaceFloat(CControlUI* child) {
    if (!child->IsFloat())
        return false;
    const QRect pos = child->GetFloatPos();
    const int w = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : pos.width();
    const int h = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : pos.height();
    child->SetItemRect(QRect(pos.left(), pos.top(), qMax(0, w), qMax(0, h)));
    return true;
}

void CContainerUI::PlaceChild(CControlUI* child, const QRect& rc) {
    // Takes a content position: with scrollY_ at 68, a child at 100 lands at 32.
    child->SetItemRect(rc.translated(0, -scrollY_));
}

// Meant as the last step of a layout pass, because it may run LayoutChildren again from the start.
// With content of 500 and a height of 200 the room is 300, so a scroll position of 350 comes back
// to 300; without scrolling enabled it is 0.
void CContainerUI::SetContentHeight(int height) {
    contentHeight_ = height;
    const int room = qMax(0, contentHeight_ - rect().marginsRemoved(inset_).height());
    const int scrollY = vscroll_ ? qBound(0, scrollY_, room) : 0;
    const bool shown = vscroll_ && room > 0;
    if (scrollY != scrollY_ || shown != vbarShown_) {
        // The bar takes width from the children, and a shorter room moves them: once more.
        // The second pass finds the same room, so it ends there.
        scrollY_ = scrollY;
        vbarShown_ = shown;
        LayoutChildren();
        return;
    }
    PlaceScrollBar();
}

// The plain container gives each child the same inner area less its padding, so children overlap,
// later ones on top. A fixed width or height replaces that side, measured from the top left.
void CContainerUI::LayoutChildren() {
    const QRect inner = InnerRect();
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || PlaceFloat(child))
            continue;
        QRect rc = inner.marginsRemoved(child->GetPadding());
        if (child->GetFixedWidth() > 0)
            rc.setWidth(child->GetFixedWidth());
        if (child->GetFixedHeight() > 0)
            rc.setHeight(child->GetFixedHeight());
        child->SetItemRect(rc);
    }
}

void CContainerUI::SetItemRect(const QRect& rc) {
    setGeometry(rc);
    // Needed besides resizeEvent: Qt sends no resize event when only the position changes, and
    // holds it back while the widget is hidden.
    LayoutChildren();
}

void CContainerUI::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

void CContainerUI::wheelEvent(QWheelEvent* event) {
    if (!vscroll_ || !vbarShown_) {
        // An ignored wheel event goes on to the parent widget, so an outer container can scroll
        // instead.
        event->ignore();
        return;
    }
    // A wheel notch is 120 units and moves 24 pixels; turning towards the user gives a negative
    // delta, which raises the position.
    SetScrollPos(scrollY_ - event->angleDelta().y() / 120 * 24);
    event->accept();
}

}  // namespace orvane
