// CContainerUI: a control with child controls. A plain container gives every child the
// area inside its inset; the layouts stack them. Float children sit at their `pos`.
// Children can be taken out without being destroyed and put into another container.
#pragma once

#include <QList>

#include "toolkit/control_ui.h"

namespace orvane {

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
    // Off: Remove and RemoveAll never destroy, and neither does this container's
    // destruction (its children belong to someone else).
    void SetAutoDestroy(bool value) { autoDestroy_ = value; }

    QMargins GetInset() const { return inset_; }
    void SetInset(const QMargins& inset);
    int GetChildPadding() const { return childPadding_; }
    void SetChildPadding(int padding);
    void EnableScrollBar(bool vertical);
    int GetScrollPos() const { return scrollY_; }

    void SetAttribute(const QString& name, const QString& value) override;
    CControlUI* FindControlAt(const QPoint& point) override;

    void SetItemRect(const QRect& rc) override;
    // Places the children; called on resize and whenever a child's size rules change.
    virtual void LayoutChildren();

  protected:
    QRect InnerRect() const { return rect().marginsRemoved(inset_); }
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

    QMargins inset_;
    int childPadding_ = 0;
    bool autoDestroy_ = true;
    bool vscroll_ = false;
    int scrollY_ = 0;
    int contentHeight_ = 0;
};

}  // namespace orvane
