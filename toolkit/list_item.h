// What the items of a list or a combo share: their index, their owner, a selected state.
#pragma once

namespace orvane {

class CContainerUI;
class CControlUI;

class IListItemUI {
  public:
    virtual ~IListItemUI() = default;
    virtual CControlUI* AsControl() = 0;
    bool IsItemSelected() const { return itemSelected_; }
    // Only the state; the owner sends the notification.
    virtual void SetItemSelected(bool selected) { itemSelected_ = selected; }

  private:
    bool itemSelected_ = false;
};

// An owner of items: a list or a combo. Items ask it to select them when clicked.
class IListOwnerUI {
  public:
    virtual ~IListOwnerUI() = default;
    virtual bool SelectItem(int index, bool notify = true) = 0;
    virtual int GetItemIndexOf(IListItemUI* item) const = 0;
};

// The selection bookkeeping lists and combos share. `current` is the owner's selected index.
// Moves the selected state from item `current` of `owner` to item `index`. A negative index
// clears the selection; an index that is no item changes nothing. True when an
// item is selected now.
bool MoveItemSelection(const CContainerUI& owner, int& current, int index);
// Keeps `current` on its item when one is inserted at `index`, or removed from there.
void SelectionAfterInsert(int& current, int index);
void SelectionAfterRemove(int& current, int index);

}  // namespace orvane
