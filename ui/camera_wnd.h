// CCameraWnd: one camera's live picture in a frameless window on the desktop, round or
// rectangular, moved and resized by dragging, with small round buttons (close, shape, mirror,
// properties, formats) while the pointer is over it. It owns the camera: it opens it on a
// thread of its own and shows every picture. The desktop panel makes one per ticked camera
// (the screen recording then shows it like any window); the camera panel makes one for its
// selected camera, whose camera the camera-mode recording records. Place, shape, mirror and
// format are kept per camera in the settings store.
//
// Threads: the window lives on the UI thread. The camera's pictures arrive on its streaming
// thread and reach the window through a guarded image and a queued repaint. The opening
// thread runs once per Create. Retiring a window takes the window off the screen at once and
// closes its camera on a thread of its own (closing waits for the opening to finish).
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvane {

class CCamera;
class CPaintManagerUI;
class CameraOwner;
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

    int CameraIndex() const;
    // True once the opening thread has finished; then OpenResult is its result (kCameraOk,
    // kCameraCannotCue …), updated by retries.
    bool OpenDone() const;
    int32_t OpenResult() const;
    // The running camera with a reference added for the caller, or null.
    CCamera* GetCamera();
    CameraOwner& Owner();
};

// Takes `window` off the screen now and deletes it on a thread of its own.
void RetireCameraWnd(std::unique_ptr<CCameraWnd> window);
// Waits until every retired window's camera is closed (at exit, and in tests).
void WaitForRetiredCameraWnds();

}  // namespace orvane
