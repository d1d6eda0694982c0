/*
 * Keeps one selected index in step with the items of a vertical layout. Items get the list as
 * their owner when added and call SelectItem when pressed; inserts and removals shift the index so
 * that it stays on the same item.
 */
#include "toolkit/list_ui.h"

#include "toolkit/list_container_element_ui.h"
#include "toolkit/list_label_element_ui.h"

namespace orvane {

namespace {

void SetOwnerOf(CControlUI* control, IListOwnerUI* owner) {
    if (auto* label = dynamic_cast<CListLabelElementUI*>(control))
        label->SetOwner(owner);
    else if (auto* row = dynamic_cast<CListContainerElementUI*>(control))
        row->SetOwner(owner);
}

}  // namespace

CListUI::CListUI() {
    EnableScrollBar(true);
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index))
        return false;
    SetOwnerOf(control, this);
    // With item 2 selected, an insert at 1 makes the selected index 3.
    SelectionAfterInsert(curSel_, index);
    return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) {
    const int index = GetItemIndex(control);
    if (index < 0)
        return false;
    // Owner and index are settled before the base call, which may destroy the control. Removing
    // the selected item leaves -1 and sends no "itemselect".
    SetOwnerOf(control, nullptr);
    SelectionAfterRemove(curSel_, index);
    return CVerticalLayoutUI::Remove(control, doNotDestroy);
}

void CListUI::SetAttribute(const QString& name, const QString& value) {
    // A list always scrolls; "header" and "multiexpanding" have nothing to do here.
    if (name == u"header" || name == u"multiexpanding" || name == u"hscrollbar")
        return;
    CVerticalLayoutUI::SetAttribute(name, value);
}

int CListUI::GetItemIndexOf(IListItemUI* item) const {
    return item == nullptr ? -1 : GetItemIndex(item->AsControl());
}

bool CListUI::SelectItem(int index, bool notify) {
    // Selecting the current item again succeeds without a notification.
    if (index == curSel_)
        return true;
    // Saved first because MoveItemSelection overwrites curSel_. A negative index clears the
    // selection there, yet returns false, so no "itemselect" follows.
    const int previous = curSel_;
    if (!MoveItemSelection(*this, curSel_, index))
        return false;
    if (notify)
        SendNotify(notify::kItemSelect, uintptr_t(index), previous);
    return true;
}

}  // namespace orvane
