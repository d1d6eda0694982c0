#include "toolkit/container_ui.h"

#include <QWheelEvent>

#include "toolkit/attribute_list.h"
#include "toolkit/paint_manager_ui.h"

namespace orvane {

CContainerUI::~CContainerUI() {
    // Children that are not ours must survive the container.
    if (!autoDestroy_) {
        for (CControlUI* control : items_)
            Detach(control);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    CControlUI::SetManager(manager, parent, init);
    for (CControlUI* control : items_)
        control->SetManager(manager, this, init);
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
    if (control == nullptr || index < 0 || index > items_.size() || items_.contains(control))
        return false;
    if (auto* old = dynamic_cast<CContainerUI*>(control->parentWidget()))
        old->Remove(control, true);
    items_.insert(index, control);
    control->setParent(this);
    control->SetManager(GetManager(), this, true);
    control->setVisible(control->IsVisible());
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
    items_.removeAt(index);
    if (doNotDestroy || !autoDestroy_)
        Detach(control);
    else
        delete control;
    LayoutChildren();
    return true;
}

void CContainerUI::RemoveAll() {
    while (!items_.isEmpty())
        Remove(items_.back());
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
    LayoutChildren();
}

void CContainerUI::SetAttribute(const QString& name, const QString& value) {
    if (name == u"inset")
        SetInset(ParseMargins(value).value_or(QMargins()));
    else if (name == u"childpadding")
        SetChildPadding(value.toInt());
    else if (name == u"vscrollbar")
        EnableScrollBar(ParseBool(value));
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
        if (CControlUI* found = child->FindControlAt(point - child->pos()))
            return found;
    }
    return IsMouseEnabled() ? this : nullptr;
}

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
    child->SetItemRect(rc.translated(0, -scrollY_));
}

void CContainerUI::SetContentHeight(int height) {
    contentHeight_ = height;
    const int room = qMax(0, contentHeight_ - InnerRect().height());
    scrollY_ = vscroll_ ? qBound(0, scrollY_, room) : 0;
}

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
    LayoutChildren();
}

void CContainerUI::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

void CContainerUI::wheelEvent(QWheelEvent* event) {
    if (!vscroll_ || contentHeight_ <= InnerRect().height()) {
        event->ignore();
        return;
    }
    scrollY_ -= event->angleDelta().y() / 120 * 24;
    LayoutChildren();
    event->accept();
}

}  // namespace orvane
