// CCameraWnd: one camera's live picture in a frameless window on the desktop, round or
// rectangular, moved and resized by dragging, with small round buttons (close, shape, mirror,
// properties, formats) while the pointer is over it. It owns the camera: it opens it on a
// thread of its own and shows every picture. The desktop panel makes one per ticked camera
// (the screen recording then shows it like any window); the camera panel makes one for its
// selected camera, whose camera the camera-mode recording records. Place, shape, mirror and
// format are kept per camera in the settings store. A camera that cannot be opened, or whose
// device goes away while it runs, is shown as a text and tried again every 30 s, and at once
// when the panel sees it listed again (ReopenIfLost).
//
// Threads: the window lives on the UI thread. The camera's pictures arrive on its streaming
// thread and reach the window through a guarded image and a queued repaint. The opening
// thread runs once per Create. Retiring a window takes the window off the screen at once and
// closes its camera on a thread of its own (closing waits for the opening to finish).
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/paint_manager_ui.h"
#include "ui/camera_wnd_geometry.h"
#include "ui/pop_list_wnd.h"

namespace orvane {

class CCamera;
class CameraOwner;
struct CameraWndCamera;
class SettingsStore;

// What a camera window needs of the program around it.
struct CameraWndHost {
    SettingsStore* store = nullptr;
    // The main window's manager: its fonts and default "Button" look dress the format menu.
    CPaintManagerUI* mainManager = nullptr;
    // The close button was clicked. The desktop panel unticks the camera (and retires the
    // window); the camera panel hides the window and marks its option.
    std::function<void()> onCloseButton;
};

class CCameraWnd : public QWidget {
  public:
    // Desktop windows keep their values per camera index ("camera_wnd_pos_%d" …), may be
    // round and have five buttons; the camera panel's window uses the values without index,
    // is always rectangular and has no shape button.
    enum class Kind { Desktop, CameraPanel };

    CCameraWnd(Kind kind, CameraWndHost host);
    // Waits for the opening thread and closes the camera (on the calling thread): call
    // RetireCameraWnd instead where that may take a while.
    ~CCameraWnd() override;

    // Places the window (saved place, or the default one; Ctrl+Alt held forgets the saved
    // place) and starts opening the camera `name`, index `index` of the camera list. The
    // caller shows the window. False when the window or the thread cannot be made.
    bool Create(int index, const std::string& name);

    // The camera panel's camera change: waits for the opening thread, then opens `name` on
    // this thread in place of the current camera; a failure is shown and retried as an
    // opening failure is.
    void ChangeCamera(int index, const std::string& name);

    // The camera panel's camera moved in the camera list (others came or went): only its
    // position changes; the camera runs on.
    void SetCameraIndex(int index) { cameraIndex_ = index; }
    // The camera is listed again: a window that lost it (or never had it) opens it now
    // instead of at the next retry; nothing while a recording still holds the camera it lost.
    void ReopenIfLost();

    int CameraIndex() const;
    // True once the opening thread has finished; then OpenResult is its result (kCameraOk,
    // kCameraCannotCue …), updated by retries.
    bool OpenDone() const;
    int32_t OpenResult() const;
    // The running camera with a reference added for the caller, or null.
    CCamera* GetCamera();
    CameraOwner& Owner();

    // The shape's rectangle on the screen (it may reach past the left and top edges), and
    // whether it is round.
    CameraShapeRect ShapeRect() const { return shape_; }
    bool IsElliptic() const { return elliptic_; }
    // The buttons by function, in window coordinates (none where a kind has no button).
    const CameraButtonRects& ButtonRects() const { return buttons_; }
    // The open format menu, or null.
    CPopListWnd* FormatMenu() const { return formatMenu_.data(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    friend void RetireCameraWnd(std::unique_ptr<CCameraWnd> window);
    friend struct CameraWndCamera;

    // Takes the camera part away from the window (it stops asking for repaints).
    std::unique_ptr<CameraWndCamera> TakeCameraPart();
    // A new picture is waiting.
    void ShowPicture();
    void OnOpenWait();
    void OnMenuWatch();
    void OnRetry();
    void ShowResult(int32_t result);
    // The camera in the slot lost its device while streaming.
    bool CameraGone();
    void OnCameraGone();

    CameraHit HitAt(const QPoint& point);
    void SetHoverButton(int button);
    void BeginDrag(CameraHit hit, const QPoint& point, const QPoint& global);
    // Moves and shapes the window for the shape rectangle `shape`; stores it unless a drag
    // is in progress (the drag stores its end).
    void ApplyRect(const CameraShapeRect& shape);
    void StorePlace();
    void OnButton(int button);
    void ShowProperties();
    void ShowFormatMenu();
    void OnFormatChosen(size_t index);
    CPaintManagerUI& MenuManager();
    bool ButtonsShown() const;

    const Kind kind_;
    CameraWndHost host_;
    // Index in value names: the camera's for desktop windows, none (-1) for the panel's.
    int valueIndex_ = -1;
    int cameraIndex_ = -1;
    bool elliptic_ = false;
    bool noBorder_ = false;
    bool mirror_ = false;
    CameraShapeRect shape_;
    CameraWndPlace place_;
    CameraButtonRects buttons_{};
    int hoverButton_ = -1;
    int pressedButton_ = -1;
    bool hovering_ = false;
    bool dragging_ = false;
    CameraHit dragHit_ = CameraHit::Client;
    QPoint dragStart_;
    CameraShapeRect dragRect_;
    bool propertiesOpen_ = false;
    QPointer<CPopListWnd> formatMenu_;
    // Stands in for the main window's manager when there is none (tests of the window alone).
    CPaintManagerUI ownManager_;
    QTimer openWait_;
    QTimer menuWatch_;
    QTimer retry_;
    std::unique_ptr<CameraWndCamera> camera_;
};

// How long a window waits before it tries a camera that failed or went away again: 30 s.
// Windows made from now on take the new value (tests make it short).
void SetCameraWndRetryInterval(int milliseconds);

// Takes `window` off the screen now and deletes it on a thread of its own.
void RetireCameraWnd(std::unique_ptr<CCameraWnd> window);
// Waits until every retired window's camera is closed (at exit, and in tests).
void WaitForRetiredCameraWnds();

}  // namespace orvane
