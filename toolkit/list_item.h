// What the items of a list or a combo share: their index, their owner, a selected state.
#pragma once

namespace orvane {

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

}  // namespace orvane
