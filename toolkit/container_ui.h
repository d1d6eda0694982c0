// CContainerUI: a control with child controls. A plain container gives every child the
// area inside its inset; the layouts stack them. Float children sit at their `pos`.
// Children can be taken out without being destroyed and put into another container.
#pragma once

#include <QList>

#include "toolkit/control_ui.h"

namespace orvane {

class CScrollBarUI;

class CContainerUI : public CControlUI {
  public:
    CContainerUI() = default;
    ~CContainerUI() override;

    QString GetClass() const override { return QStringLiteral("ContainerUI"); }
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    int GetCount() const { return int(items_.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const { return int(items_.indexOf(control)); }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // With `doNotDestroy` the control leaves the tree alive and without a manager.
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    void RemoveAll();
    // While held, adding and removing children does not lay them out; letting go lays them
    // out once. Thousands of rows then cost one layout instead of one each.
    void HoldLayout(bool hold);
    // Off: Remove and RemoveAll never destroy, and neither does this container's
    // destruction (its children belong to someone else).
    void SetAutoDestroy(bool value) { autoDestroy_ = value; }

    QMargins GetInset() const { return inset_; }
    void SetInset(const QMargins& inset);
    int GetChildPadding() const { return childPadding_; }
    void SetChildPadding(int padding);
    // The vertical scroll bar shows at the right, inside the inset, whenever the content is
    // taller than the container; it takes the look the window's "VScrollBar" default gives,
    // then the container's "vscrollbarstyle".
    void EnableScrollBar(bool vertical);
    int GetScrollPos() const { return scrollY_; }
    void SetScrollPos(int y);
    // Null until scrolling is enabled.
    CScrollBarUI* GetVerticalScrollBar() const { return vbar_; }

    void SetAttribute(const QString& name, const QString& value) override;
    CControlUI* FindControlAt(const QPoint& point) override;

    void SetItemRect(const QRect& rc) override;
    // Places the children; called on resize and whenever a child's size rules change.
    virtual void LayoutChildren();

  protected:
    // The children's area: inside the inset, left of a shown scroll bar.
    QRect InnerRect() const;
    // Places floating children; true for a float child.
    bool PlaceFloat(CControlUI* child);
    void PlaceChild(CControlUI* child, const QRect& rc);
    // The content height a vertical layout needs; scrolling uses it.
    void SetContentHeight(int height);

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    QList<CControlUI*> items_;

  private:
    void Detach(CControlUI* control);
    CScrollBarUI* VerticalScrollBar();
    int ScrollBarWidth() const;
    void PlaceScrollBar();

    QMargins inset_;
    int childPadding_ = 0;
    bool autoDestroy_ = true;
    bool layoutHeld_ = false;
    bool vscroll_ = false;
    int scrollY_ = 0;
    int contentHeight_ = 0;
    CScrollBarUI* vbar_ = nullptr;  // a child widget, not one of the items
    bool vbarShown_ = false;
    bool vbarStyled_ = false;
};

}  // namespace orvane
