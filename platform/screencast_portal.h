// The desktop's screen-cast portal (org.freedesktop.portal.ScreenCast on the session bus): how a
// Wayland session lends its screen. A session asks for one monitor, and gets a PipeWire
// connection and the node of the monitor's stream; the session lasts as long as this object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvane {

// True in a Wayland session: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE says so.
bool WaylandSession();

// The reason Open gives when the user (or the desktop's policy) said no; callers that tell
// the user look for it in the error.
inline constexpr const char* kScreenShareRefused = "the desktop refused to share the screen";

class ScreenCastPortal {
  public:
    // True when the session bus has a portal offering screen casts.
    static bool Available();
    // Asks the portal for one monitor, with the cursor drawn into the pictures or hidden.
    // Null, with `error`, when there is no portal, the user or desktop refused, or the portal
    // did not answer in time.
    static std::unique_ptr<ScreenCastPortal> Open(bool embedCursor, std::string* error);
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // The desktop's permission to share the monitor again without asking (the portal's
    // restore token): the newest one is kept for the life of the process and used by every
    // Open; a program that stores it sets it again at its next start.
    static void SetRestoreToken(const std::string& token);
    static std::string RestoreToken();

    // The PipeWire connection; the caller owns it from then on. -1 once taken.
    int TakePipeWireFd();
    uint32_t Node() const { return node_; }
    // The monitor's size as the portal reported it; zero when it did not.
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    struct Impl;
    explicit ScreenCastPortal(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
    int pipeWireFd_ = -1;
    uint32_t node_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace orvane
