// CWindowWnd: a frameless top-level window whose content is a skin layout. The caption
// strip of the layout drags the window; subclasses decide what in it is a control. A
// layered layout makes a window with per-pixel alpha, shaped to the skin's visible pixels.
#pragma once

#include <QPoint>
#include <QWidget>

#include "toolkit/paint_manager_ui.h"

namespace orvane {

class CControlUI;
class IDialogBuilderCallback;

class CWindowWnd : public QWidget {
  public:
    enum class HitTest { kClient, kCaption, kSysMenu };

    explicit CWindowWnd(QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint);
    ~CWindowWnd() override;

    CPaintManagerUI& Manager() { return manager_; }
    const CPaintManagerUI& Manager() const { return manager_; }
    // Builds the layout into this window; its <Window size> fixes the window's size, and
    // <Window layered="true"> makes it see-through where the skin is transparent. Null when
    // the layout cannot be built.
    CControlUI* BuildSkin(const QString& layout, IDialogBuilderCallback* callback);
    // Centre on the work area of the primary screen.
    void CenterOnWorkArea();
    // A layered window's shape: every pixel the skin draws with some opacity. Done when the
    // window is shown or resized; call it again when the skin's outline changes.
    void UpdateLayeredShape();

    // Point in window coordinates. The default: the layout's caption strip drags, except
    // where a button is.
    virtual HitTest HitTestAt(const QPoint& point) const;
    // Where a drag by the caption puts the window's top-left corner when the pointer asks
    // for `wanted`. The default: there.
    virtual QPoint DragTarget(const QPoint& wanted) const { return wanted; }

  protected:
    // For drop-down windows: another program taking the focus closes the window, as a click
    // elsewhere does.
    void CloseOnDeactivation();
    // The small menu of the window's icon: minimise and close.
    virtual void ShowSystemMenu(const QPoint& globalPos);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CPaintManagerUI manager_;
    bool dragging_ = false;
    QPoint dragStartGlobal_;
    QPoint dragStartPos_;
};

}  // namespace orvane
