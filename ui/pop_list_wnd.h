// CPopListWnd: a borderless drop-down under the control that opened it, listing existing
// controls (the panels' extra device rows, the camera window's menu). The rows are moved
// into the pop-up, keep their own handlers there, and are moved out again alive when it
// closes. It closes when it loses the focus (a click elsewhere), on Enter and on Esc.
#pragma once

#include <QPointer>
#include <QRect>

#include <vector>

#include "toolkit/window_wnd.h"

namespace orvane {

class CControlUI;
class CVerticalLayoutUI;

class CPopListWnd : public CWindowWnd {
  public:
    CPopListWnd();
    ~CPopListWnd() override;

    // Places the pop-up under `anchor` (or under `rect`, in the coordinates of
    // `callerManager`'s window, when there is no anchor), sized for `rows` (width of the
    // first, height of all) plus the extras, kept inside the work area of the monitor showing the
    // anchor (opening upwards or leftwards when it would not fit), and moves `rows` into it.
    // `attributes` is applied to its layout. The caller shows it. False when there is
    // neither an anchor nor a caller's window.
    bool Show(CControlUI* anchor, const std::vector<CControlUI*>& rows, const QString& attributes,
              int extraWidth, int extraHeight, CPaintManagerUI* callerManager = nullptr,
              const QRect& rect = QRect());

    // The layout that holds the rows, for callers that fill it themselves.
    CVerticalLayoutUI* Layout() const { return layout_; }
    // Delete the object once it is closed (off: its owner deletes it).
    void SetSelfDelete(bool value) { setAttribute(Qt::WA_DeleteOnClose, value); }
    // Give the focus back to the anchor on closing (on by default).
    void SetFocusAnchor(bool value) { focusAnchor_ = value; }

  protected:
    // A press in any other window of the program closes the list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Row {
        QPointer<CControlUI> control;
        QPointer<CControlUI> home;  // the container it came from, if any
        int index = -1;
    };
    void GiveRowsBack();

    QPointer<CControlUI> anchor_;
    CVerticalLayoutUI* layout_ = nullptr;
    std::vector<Row> rows_;
    bool focusAnchor_ = true;
};

}  // namespace orvane
