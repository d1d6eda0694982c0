// A picture of the whole screen as it is now, without the windows this program has just
// hidden: the hiding is made to reach the X server before the screen is copied. On a Wayland
// desktop the picture comes from the desktop's screen-cast portal instead, as recordings do.
#pragma once

#include <QImage>

#include <string>

struct xcb_connection_t;

namespace orvane {

// Qt's own connection to the X server; null without one (a Wayland session).
xcb_connection_t* QtXcbConnection();

// True when the screen is read through the desktop's screen-cast portal (a Wayland session
// that offers one): windows cannot be told apart there, and every copy is a portal session.
bool ScreenThroughPortal();

// Null, with the reason in `error` when given, when the screen cannot be copied.
QImage TakeScreenSnapshot(std::string* error = nullptr);

// Waits until the X server has handled everything this program asked of it so far (a
// round trip on Qt's own connection); nothing without an X display.
void SyncWithDisplay();

}  // namespace orvane
