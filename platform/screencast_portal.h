// The desktop's screen-cast portal (org.freedesktop.portal.ScreenCast on the session bus): how a
// Wayland session lends its screen. A session asks for one monitor, and gets a PipeWire
// connection and the node of the monitor's stream; the session lasts as long as this object.
// The portal names no monitor and has no way to ask for one: the desktop's dialog chooses,
// and a permission it gave (a restore token) chooses again without asking. One is kept per
// monitor, so that asking for a monitor shared before brings that one back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/screen_rect.h"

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
    // `monitor` names the monitor wanted: the permission kept for it is offered. Empty: the
    // newest permission, whichever monitor it was for.
    static std::unique_ptr<ScreenCastPortal> Open(bool embedCursor, const std::string& monitor,
                                                  std::string* error);
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // The desktop's permission to share a monitor again without asking (the portal's restore
    // token), kept for the life of the process per monitor name; "" holds the newest one, for
    // whichever monitor. A program that stores one sets it again at its next start.
    static void SetRestoreToken(const std::string& token) { SetRestoreToken("", token); }
    static std::string RestoreToken() { return RestoreToken(""); }
    static void SetRestoreToken(const std::string& monitor, const std::string& token);
    static std::string RestoreToken(const std::string& monitor);
    // Every permission kept, by monitor name ("" the newest).
    static std::map<std::string, std::string> RestoreTokens();
    // The permission this session's Start gave; empty when the desktop gave none.
    const std::string& Token() const { return token_; }

    // The PipeWire connection; the caller owns it from then on. -1 once taken.
    int TakePipeWireFd();
    uint32_t Node() const { return node_; }
    // The stream's place (position and size) as the portal reported it: in the desktop's
    // logical coordinates by the portal's rules, though some backends give device pixels and
    // no position. Empty when it reported none or an unusable one.
    const ScreenRect& Place() const { return place_; }
    // How many streams Start offered; we use the first.
    int Streams() const { return streams_; }

  private:
    struct Impl;
    explicit ScreenCastPortal(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
    int pipeWireFd_ = -1;
    uint32_t node_ = 0;
    ScreenRect place_;
    int streams_ = 0;
    std::string token_;
};

}  // namespace orvane
