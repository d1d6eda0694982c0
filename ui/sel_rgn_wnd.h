// CSelRgnWnd: the full-screen window in which the user picks the rectangle a desktop
// recording captures. The screen is frozen as a dimmed picture; hovering snaps the candidate
// to the window under the pointer (its deepest visible child), a drag spans a rectangle in
// any direction, the arrow keys move the pointer by one pixel. On a Wayland desktop there
// are no windows to snap to: the candidate is the whole screen until a drag, and a hint at
// the top says so. A label gives the size and
// edges, a magnifier the pixels around the pointer. It tells its owner:
//   0  the candidate changed (the candidate);
//   1  the left button was released: the choice (normalised);
//   2  it closed without a choice ((0, 0, -1, -1), not full screen).
// It closes itself after 1 or 2 (Esc, right click, a screen change, losing the keyboard);
// the owner deletes the object. UI thread only.
//
// Everything it keeps (the picture, the pointer, the selection) is in the X screen's device
// pixels: the frozen screen is drawn 1:1 at any scale factor, and the rectangle dragged is
// the rectangle recorded. Qt's logical coordinates are turned into device pixels as they
// come in (pointer positions) and go out (the window's place, repaints).
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "ui/device_pointer.h"
#include "ui/region_geometry.h"
#include "ui/scale_geometry.h"

namespace orvane {

class X11WindowTree;

class CSelRgnWnd : public QWidget {
  public:
    using NotifyFn = std::function<void(int event, bool fullScreen, const Region& region)>;

    explicit CSelRgnWnd(NotifyFn notify);
    ~CSelRgnWnd() override;

    // Takes the screen picture (the caller has hidden its own windows), then shows the window
    // over the whole screen and takes the keyboard. False when the screen cannot be copied;
    // Error() says why.
    bool Create();
    const std::string& Error() const { return error_; }

    // For tests: the frozen picture and the current selection.
    const QImage& Screenshot() const { return screenshot_; }
    Region Selection() const { return Region{sel_[0], sel_[1], sel_[2], sel_[3]}.Normalised(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum State { kHovering, kPressed, kDragging, kFinished };

    // The pointer is at `point` (device pixels): new candidate, label and magnifier.
    void UpdateAt(QPoint point);
    QPoint DeviceAt(const QMouseEvent& event) const;
    // A press, motion or release of the pointer, from the X server or from Qt.
    void OnPointer(const DevicePointerEvent& event);
    // Repaints the window's pixels that show the device box.
    void UpdateDevice(const Box& box);
    // Everything drawn for the current selection, label and magnifier.
    Box DrawnArea() const;
    QRect LabelRect() const;
    // Closes later, from the event loop, as every way out does.
    void CloseLater();
    void Cancel();
    // The hint shown on a Wayland desktop, and where it goes.
    static QString PortalHintText();
    QRect PortalHintRect() const;
    QFont HintFont() const;
    void DrawPortalHint(QImage& picture, QPoint origin) const;

    static constexpr int kHintTop = 40;
    static constexpr int kHintPadding = 10;

    NotifyFn notify_;
    std::unique_ptr<X11WindowTree> tree_;
    QImage screenshot_;
    QImage dimmed_;
    QSize screen_;  // device pixels
    std::vector<ScaledMonitor> monitors_;
    WindowPlace place_;
    double scale_ = 1;
    State state_ = kHovering;
    QPoint down_;
    QPoint cursor_;
    Box magnifier_;
    // While dragging: the anchor and the current corner; otherwise the snapped rectangle.
    int sel_[4] = {0, 0, -1, -1};
    std::string error_;
    bool throughPortal_ = false;
    bool hadFocus_ = false;
    bool closing_ = false;
};

}  // namespace orvane
