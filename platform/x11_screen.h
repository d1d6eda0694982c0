// The X11 side of screen recording: one connection to the display with the root window's
// size, screen copies (MIT-SHM, or plain GetImage when the server lacks it), the cursor
// image and pointer position (XFixes), and the change events a recorder waits on: damage,
// cursor shape changes and screen reconfiguration (DAMAGE, XFixes, RandR).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen_monitor.h"
#include "platform/screen_rect.h"

namespace orvane {

struct CursorImage {
    int pointerX = 0, pointerY = 0;  // where the pointer was when the image was read
    int width = 0, height = 0;
    int xhot = 0, yhot = 0;
    uint32_t serial = 0;
    std::vector<uint32_t> argb;  // premultiplied ARGB, top-down
};

// What WaitForEvents found.
struct ScreenEvents {
    std::vector<ScreenRect> damage;  // areas of the root window drawn since the last call
    bool cursorShapeChanged = false;
    // The root window's size or rotation changed, or a monitor was turned on, off or to
    // another mode.
    bool screenChanged = false;
};

class X11Screen {
  public:
    // Connects to `displayName` (null: $DISPLAY). Null when there is no display; `error`
    // says why.
    static std::unique_ptr<X11Screen> Open(const char* displayName, std::string* error);
    ~X11Screen();
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Re-reads the root window's size (after a screen change).
    bool RefreshGeometry();
    // The monitors RandR reports (1.5), the primary one marked; without RandR monitors, the
    // root window alone, as the primary.
    std::vector<ScreenMonitor> Monitors();
    // True once the connection broke (server gone); a new X11Screen is needed.
    bool ConnectionLost() const;

    bool HasShm() const { return shmAvailable_; }
    bool HasDamage() const { return damageAvailable_; }
    bool HasXFixes() const { return xfixesAvailable_; }

    // Copies a rectangle of the root window. Returns its BGRX pixels (top-down, stride
    // width × 4), valid until the next call, or null on failure.
    const uint8_t* GetImage(const ScreenRect& rect);
    // Copies through plain GetImage from now on (the slow path of servers without MIT-SHM).
    void DisableShm();

    // The pointer's position on the root window; false when it is on another screen.
    bool QueryPointer(int& x, int& y);
    // The current cursor picture and the pointer's position; false without XFixes.
    bool ReadCursor(CursorImage& cursor);

    // Subscribes to damage, cursor shape and screen change events. False when the server
    // lacks DAMAGE or XFixes regions.
    bool WatchDamage();
    // Subscribes to cursor shape and screen change events only.
    void WatchCursorAndScreen();
    // Waits until an X event arrives, `wakeFd` becomes readable, or `timeoutMs` passes, then
    // collects all pending events into `events`. False when the connection is lost.
    bool WaitForEvents(int timeoutMs, int wakeFd, ScreenEvents& events);

  private:
    struct Impl;
    explicit X11Screen(std::unique_ptr<Impl> impl);
    bool CollectEvents(ScreenEvents& events);
    bool AttachShm(size_t bytes);
    void DetachShm();

    std::unique_ptr<Impl> impl_;
    int width_ = 0, height_ = 0;
    bool shmAvailable_ = false;
    bool damageAvailable_ = false;
    bool xfixesAvailable_ = false;
};

}  // namespace orvane
