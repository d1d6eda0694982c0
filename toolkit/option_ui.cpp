/*
 * Adds a selected state to a button and keeps it exclusive within a named group. The group's
 * members are listed in the window's manager, so each change of manager or group name has to leave
 * the old list and join the new one. A click goes through Activate to Selected, which deselects
 * the other members and then notifies.
 */
#include "toolkit/option_ui.h"

#include <QPainter>

#include "toolkit/attribute_list.h"
#include "toolkit/paint_manager_ui.h"

namespace orvane {

COptionUI::~COptionUI() {
    if (GetManager() != nullptr && !group_.isEmpty())
        GetManager()->RemoveOptionGroup(group_, this);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Done before the base call, while GetManager still returns the old manager, which would
    // otherwise keep a pointer to this option.
    if (GetManager() != nullptr && GetManager() != manager && !group_.isEmpty())
        GetManager()->RemoveOptionGroup(group_, this);
    CButtonUI::SetManager(manager, parent, init);
    if (manager != nullptr && !group_.isEmpty())
        manager->AddOptionGroup(group_, this);
}

void COptionUI::SetGroup(const QString& group) {
    // The old name is needed to leave the old group, so this comes before group_ changes.
    if (GetManager() != nullptr && !group_.isEmpty())
        GetManager()->RemoveOptionGroup(group_, this);
    group_ = group;
    if (GetManager() != nullptr && !group_.isEmpty())
        GetManager()->AddOptionGroup(group_, this);
}

// "selected" from the skin sends no notification. It deselects other members only if the group is
// already set and a manager is present.
void COptionUI::SetAttribute(const QString& name, const QString& value) {
    if (name == u"group")
        SetGroup(value);
    else if (name == u"selected")
        Selected(ParseBool(value), false);
    else
        CButtonUI::SetAttribute(name, value);
}

void COptionUI::Selected(bool selected, bool notify) {
    // An unchanged state stops here, so members that are already deselected send nothing.
    if (selected_ == selected)
        return;
    // Set before the loop, so handlers called for the deselected members already see this option
    // as selected. Their own calls pass false and do not loop over the group again.
    selected_ = selected;
    Invalidate();
    if (selected_ && !group_.isEmpty() && GetManager() != nullptr) {
        for (COptionUI* other : GetManager()->GetOptionGroup(group_)) {
            if (other != this)
                other->Selected(false, notify);
        }
    }
    if (notify)
        SendNotify(notify::kSelectChanged);
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate())
        return false;
    // In a group a click can only select, so clicking the selected option changes nothing; without
    // a group it toggles.
    if (!group_.isEmpty())
        Selected(true);
    else
        Selected(!selected_);
    return true;
}

void COptionUI::PaintBkColor(QPainter& painter) {
    const QColor selectedColor = GetColor(QStringLiteral("selectedbkcolor"));
    if (selected_ && selectedColor.isValid()) {
        painter.fillRect(rect(), selectedColor);
        return;
    }
    CButtonUI::PaintBkColor(painter);
}

void COptionUI::PaintStatusImage(QPainter& painter) {
    // A missing disabled or hot image falls back to selectedimage. Once one of the three is drawn,
    // the button's own image and foreimage are skipped.
    if (selected_) {
        if (!IsEnabled() && DrawImageAttr(painter, QStringLiteral("selecteddisabledimage")))
            return;
        if (IsEnabled() && hot_ && DrawImageAttr(painter, QStringLiteral("selectedhotimage")))
            return;
        if (DrawImageAttr(painter, QStringLiteral("selectedimage")))
            return;
    }
    CButtonUI::PaintStatusImage(painter);
    DrawImageAttr(painter, QStringLiteral("foreimage"));
}

QColor COptionUI::TextColor() const {
    const QColor selectedColor = GetColor(QStringLiteral("selectedtextcolor"));
    if (selected_ && IsEnabled() && selectedColor.isValid())
        return selectedColor;
    return CButtonUI::TextColor();
}

}  // namespace orvane
