#include "toolkit/list_item.h"

#include "toolkit/container_ui.h"

namespace orvane {

bool MoveItemSelection(const CContainerUI& owner, int& current, int index) {
    auto* item = index >= 0 ? dynamic_cast<IListItemUI*>(owner.GetItemAt(index)) : nullptr;
    // An index that is no item changes nothing: the selected item stays selected and shown so.
    if (index >= 0 && item == nullptr)
        return false;
    if (auto* old = dynamic_cast<IListItemUI*>(owner.GetItemAt(current)))
        old->SetItemSelected(false);
    current = item ? index : -1;
    if (item)
        item->SetItemSelected(true);
    return item != nullptr;
}

void SelectionAfterInsert(int& current, int index) {
    if (current >= index)
        ++current;
}

void SelectionAfterRemove(int& current, int index) {
    if (index == current)
        current = -1;
    else if (index < current)
        --current;
}

}  // namespace orvane
