#include "toolkit/list_item.h"

#include "toolkit/container_ui.h"

namespace orvane {

bool MoveItemSelection(const CContainerUI& owner, int& current, int index) {
    if (auto* old = dynamic_cast<IListItemUI*>(owner.GetItemAt(current)))
        old->SetItemSelected(false);
    if (index < 0) {
        current = -1;
        return false;
    }
    auto* item = dynamic_cast<IListItemUI*>(owner.GetItemAt(index));
    if (item == nullptr)
        return false;
    item->SetItemSelected(true);
    current = index;
    return true;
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
