/*
 * One Xlib connection carries every request, and the methods that change something end in a round
 * trip, so the server has handled the request before they return. The connection is null when
 * opening failed, and only the destructor and Ok() allow for that, so check Ok() before other
 * calls. Windows and the shared cursor that are still there go when the connection closes.
 */
#include "tests/support/x11_test_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>

namespace orvane::test {

X11TestClient::X11TestClient(const char* display) : display_(XOpenDisplay(display)) {}

X11TestClient::~X11TestClient() {
    if (display_)
        XCloseDisplay(display_);
}

int X11TestClient::ScreenWidth() const {
    return DisplayWidth(display_, DefaultScreen(display_));
}
int X11TestClient::ScreenHeight() const {
    return DisplayHeight(display_, DefaultScreen(display_));
}

void X11TestClient::Sync() {
    // False keeps queued events, so a click that arrives during a sync is still there for
    // TakeClick.
    XSync(display_, False);
}

unsigned long X11TestClient::ShowWindow(int x, int y, int width, int height, uint32_t rgb) {
    XSetWindowAttributes attributes{};
    // The window manager is bypassed, so the window keeps the requested position and gets no
    // frame.
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;  // TrueColor 24-bit: the pixel value is 0xRRGGBB
    // A cursor of its own, as application windows have: otherwise the pointer shows the root
    // window's, which a window manager that has gone may have left unreadable.
    if (!cursor_)
        cursor_ = XCreateFontCursor(display_, XC_left_ptr);
    attributes.cursor = cursor_;
    const Window window =
        XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(width),
                      unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWCursor, &attributes);
    XMapRaised(display_, window);
    Sync();
    return window;
}

void X11TestClient::SetColor(unsigned long window, uint32_t rgb) {
    XSetWindowBackground(display_, window, rgb);
    // Setting the background alone repaints nothing; clearing the window fills it with the new
    // colour.
    XClearWindow(display_, window);
    Sync();
}

void X11TestClient::ListenForClicks(unsigned long window) {
    XSelectInput(display_, window, ButtonPressMask);
    Sync();
}

bool X11TestClient::TakeClick(unsigned long window) {
    XEvent event;
    // Brings presses the server has already generated into the queue, since the check below does
    // not wait.
    XSync(display_, False);
    return XCheckWindowEvent(display_, window, ButtonPressMask, &event) == True;
}

void X11TestClient::Destroy(unsigned long window) {
    XDestroyWindow(display_, window);
    Sync();
}

void X11TestClient::MovePointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    Sync();
}

}  // namespace orvane::test
