// A picture of the whole screen as it is now, without the windows this program has just
// hidden: the hiding is made to reach the X server before the screen is copied.
#pragma once

#include <QImage>

namespace orvane {

// Null when the screen cannot be copied.
QImage TakeScreenSnapshot();

// Waits until the X server has handled everything this program asked of it so far (a
// round trip on Qt's own connection); nothing without an X display.
void SyncWithDisplay();

}  // namespace orvane
